// The financial report PDF checked with poppler: its title, fonts, footer
// on every page, the empty period's texts, the cut unpaid list with its
// counts and amounts, the unallocated credit line, one file after two runs,
// and no file without a documents folder.
#include "services/reports/report_pdf.h"

#include <gmock/gmock.h>

#include <nlohmann/json.hpp>

#include "core/document_storage.h"
#include "core/shell_test_home.h"
#include "pdf/pdf_tools.h"
#include "services/reports/report_db.h"

namespace tarvelo::services {
namespace {

using namespace tarvelo::testing;
using pdf::testing::layout_text;
using pdf::testing::page_texts;
using pdf::testing::pdf_fonts;
using pdf::testing::pdf_info;
using ::testing::HasSubstr;
using ::testing::Not;

// The March 2026 month period the tests report on; the documents' default issue date, 5 March
// 2026, falls inside it.
const auto kMarch = ReportPeriod::month_period(2026, 3);

class ReportPdfTest : public ShellTestHome {
 protected:
  // Models are registered before the migrations run. The clock is fixed at 20 March 2026, the day
  // overdue counts start from. The company name carries < and &, which the empty month expects to
  // read back as written.
  void SetUp() override {
    ShellTestHome::SetUp();
    companies::register_models();
    clients::register_models();
    products::register_models();
    invoices::register_models();
    db::MigrationRunner(db::connection(), invoice_system::all_migrations()).migrate();
    support::set_clock_for_tests(std::make_shared<support::FixedClock>(
        *framework::parse_utc_timestamp_text("2026-03-20 10:00:00")));
    folder_ = core::set_documents_folder((root_ / "Dokumenti").string());
    parties_ = save_report_parties("SIA <Tarvelo> & Co");
  }

  // Saves a document for the test company and client; the issue date (5 March 2026) and currency
  // (EUR) stay at the ReportDoc defaults.
  invoices::Invoice doc(const std::string& number, std::string status, const char* total,
                        std::optional<std::chrono::year_month_day> due = std::nullopt,
                        std::string type = "invoice", std::int64_t original = 0) {
    return save_document(parties_.company, parties_.client,
                         {.number = number,
                          .type = std::move(type),
                          .due = due,
                          .status = std::move(status),
                          .total = total,
                          .original = original});
  }

  // Joins the pages' texts with nothing between them, so a test can search the whole report at
  // once.
  std::string all_text(const std::filesystem::path& file) {
    std::string text;
    for (const auto& page : page_texts(file)) text += page;
    return text;
  }

  std::filesystem::path folder_;
  ReportParties parties_;
};

TEST_F(ReportPdfTest, AnEmptyMonth) {
  // The file name and title come from the period; the report embeds the two Liberation Sans faces
  // and no other font.
  const auto file = build_financial_report_pdf(kMarch);
  EXPECT_EQ(file.filename(), "Tarvelo_atskaite_2026-03.pdf");
  EXPECT_EQ(pdf_info(file, "Title"), "Tarvelo atskaite — 2026. gada marts");
  std::set<std::string> fonts;
  for (const auto& f : pdf_fonts(file)) {
    fonts.insert(f.name);
    EXPECT_TRUE(f.embedded) << f.name;
  }
  EXPECT_EQ(fonts, (std::set<std::string>{"LiberationSans", "LiberationSans-Bold"}));
  const std::string text = all_text(file);
  for (const char* expected :
       {"Tarvelo atskaite", "Periods: 2026. gada marts", "SIA <Tarvelo> & Co", "0,00 EUR",
        "0 gala rēķini", "0 dokumenti", "0,0%", "Nav datu", "Izvēlētā mēneša kopsavilkums",
        "Nav kavētu gala rēķinu.", "Nav neapmaksātu dokumentu.",
        "Šajā periodā kredītrēķini nav izrakstīti.", "Top klienti pēc apgrozījuma",
        "Top 10 pēc pārdotā daudzuma", "Periods: 01.03.2026 - 31.03.2026"})
    EXPECT_THAT(text, HasSubstr(expected));
  // With no credit notes issued, the credit sections are left out.
  EXPECT_THAT(text, Not(HasSubstr("Kredītrēķini pēc iemesla")));
  EXPECT_THAT(text, Not(HasSubstr("Kredītrēķinu detalizācija")));
  EXPECT_THAT(text, Not(HasSubstr("Februāris")));  // one month row only
}

TEST_F(ReportPdfTest, ABusyMonthOverSeveralPages) {
  // The month has 21 invoices. There are 5 paid, 11 due 5 April and so not yet late, 4 due 1 March
  // (19 days late), and one due 1 February (47 days, the 30+ bucket). A prepared credit note of
  // 12.50 stands against the big one. That leaves 16 unpaid documents, of which the list shows 15.
  for (int i = 1; i <= 5; ++i) doc("REK-260305/" + std::to_string(i), "paid", "10.00");
  for (int i = 6; i <= 16; ++i)
    doc("REK-260305/" + std::to_string(i), "sent", "1234.50", ymd(2026, 4, 5));
  for (int i = 17; i <= 20; ++i)
    doc("REK-260305/" + std::to_string(i), "sent", "5.00", ymd(2026, 3, 1));
  const auto big = doc("REK-260305/21", "sent", "1234567.50", ymd(2026, 2, 1));
  doc("KRE-260305/21-1", "prepared", "12.50", std::nullopt, "credit", big.id);
  const auto file = build_financial_report_pdf(kMarch);
  const auto pages = page_texts(file);
  // Every page carries its own number and both footer lines.
  ASSERT_GE(pages.size(), 2u);
  for (std::size_t i = 0; i < pages.size(); ++i) {
    EXPECT_THAT(pages[i], HasSubstr("Lapa " + std::to_string(i + 1)));
    EXPECT_THAT(pages[i], HasSubstr("Pārskats sagatavots no lokālās Tarvelo datubāzes."));
    EXPECT_THAT(pages[i], HasSubstr("Summas ir informatīvas un balstītas uz dokumentu statusiem."));
  }
  const std::string text = all_text(file);
  EXPECT_THAT(text, HasSubstr("21 gala rēķins"));  // issued
  EXPECT_THAT(text, HasSubstr("11 gala rēķini"));  // waiting
  EXPECT_THAT(text, HasSubstr("1 234 555,00"));    // the big one less its credit
  EXPECT_THAT(text, HasSubstr("1 234,50"));
  EXPECT_THAT(text, HasSubstr("Kopā (visi)"));
  EXPECT_THAT(text, HasSubstr("Rādīti 15 nozīmīgākie neapmaksātie dokumenti no kopā 16. Pilns "
                              "saraksts pieejams aplikācijas sadaļā Rēķini."));
  EXPECT_THAT(text, HasSubstr("Kredītrēķini pēc iemesla"));
  EXPECT_THAT(text, HasSubstr("Cits"));
  EXPECT_THAT(text, HasSubstr("Kredītrēķinu detalizācija"));
  EXPECT_THAT(text, HasSubstr("Nepiesaistītas kredītrēķinu korekcijas: -12,50 EUR"));
  EXPECT_THAT(text, HasSubstr("30+ dienas"));
}

// A USD invoice and a USD advance invoice beside EUR ones: the EUR figures
// leave them out and a line per currency shows them; day and document
// counts agree in number.
TEST_F(ReportPdfTest, OtherCurrenciesStandApartAndCountsAgreeInNumber) {
  doc("REK-260305/1", "sent", "100.00", ymd(2026, 3, 19));  // 1 day late on the 20th
  doc("REK-260305/2", "sent", "50.00", ymd(2026, 2, 17));   // 31 days
  save_document(
      parties_.company, parties_.client,
      {.number = "REK-260305/3", .due = ymd(2026, 3, 19), .total = "1210.00", .currency = "USD"});
  // A USD advance invoice left in the default sent status. It shows only in the USD line as an
  // active advance, so the EUR advance count stays at 0.
  save_document(
      parties_.company, parties_.client,
      {.number = "PRO-260305/4", .type = "proforma", .total = "80.00", .currency = "USD"});
  const std::string text = all_text(build_financial_report_pdf(kMarch));
  EXPECT_THAT(text, HasSubstr("150,00 EUR"));  // issued, without the USD one
  EXPECT_THAT(text, HasSubstr("2 gala rēķini"));
  // The sums 1 360,00 (150 + 1210) and 1 310,00 (100 + 1210) would mean the USD invoice had leaked
  // into EUR figures.
  EXPECT_THAT(text, Not(HasSubstr("1 360,00")));
  EXPECT_THAT(text, Not(HasSubstr("1 310,00")));
  EXPECT_THAT(text, HasSubstr("Citās valūtās (EUR summās nav iekļauti):"));
  EXPECT_THAT(text, HasSubstr("USD: 1 gala rēķins, izrakstīts bruto 1 210,00 USD"));
  EXPECT_THAT(text, HasSubstr("aktīvie avansi 80,00 USD"));
  EXPECT_THAT(text, HasSubstr("0 dokumenti"));  // no active advance invoice in EUR
  // Both 1 and 31 end in 1 and so take the singular.
  EXPECT_THAT(text, HasSubstr("1 diena"));
  EXPECT_THAT(text, HasSubstr("31 diena"));
  EXPECT_THAT(text, Not(HasSubstr("1 dienas")));
}

TEST_F(ReportPdfTest, ASecondRunReplacesTheFirst) {
  // The first run writes an empty March report. The second, after a paid invoice is added, reuses
  // the same file name, so the folder still holds one file.
  build_financial_report_pdf(kMarch);
  doc("REK-260305/1", "paid", "10.00");
  const auto file = build_financial_report_pdf(kMarch);
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder_))
    names.push_back(entry.path().filename().string());
  EXPECT_THAT(names, ::testing::ElementsAre("Tarvelo_atskaite_2026-03.pdf"));
  EXPECT_THAT(all_text(file), HasSubstr("1 gala rēķins"));
}

TEST_F(ReportPdfTest, NoDocumentsFolderWritesNothing) {
  // An empty storage config leaves no documents folder set, so building the 2026 report throws
  // DocumentStorageError and the folder from SetUp stays empty.
  core::write_document_storage_config(nlohmann::ordered_json::object());
  EXPECT_THROW(build_financial_report_pdf(2026), core::DocumentStorageError);
  EXPECT_TRUE(std::filesystem::is_empty(folder_));
}

}  // namespace
}  // namespace tarvelo::services
