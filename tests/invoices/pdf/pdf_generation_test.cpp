// build_invoice_pdf end to end for every layout, read back with poppler's
// tools: fonts, properties, captions in both languages, credit invoices,
// long documents, file names and places, the refusals, and pixel checks of
// the logo and of the layouts' colour blocks.
#include "invoices/pdf/pdf_generation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "invoice_pdf_home.h"
#include "invoices/lifecycle/issued_documents.h"
#include "invoices/pdf/pdf_layouts.h"
#include "invoices/pdf_style/pdf_errors.h"
#include "invoices/pdf_style/pdf_i18n.h"
#include "pdf/pdf_tools.h"
#include "support/text.h"

namespace tarvelo::invoices {
namespace {

namespace pt = pdf::testing;
using testing::InvoicePdfHome;

// pdftotext with every run of blanks and line ends as one blank.
std::string flat_text(const std::filesystem::path& pdf) {
  std::string flat;
  for (char c : pt::run_tool({"pdftotext", pdf.string(), "-"})) {
    if (c == '\n' || c == ' ' || c == '\f') {
      if (!flat.empty() && flat.back() != ' ') flat += ' ';
    } else {
      flat += c;
    }
  }
  return flat;
}

void expect_only_document_fonts(const std::filesystem::path& pdf) {
  std::vector<std::string> names;
  for (const auto& row : pt::pdf_fonts(pdf)) {
    EXPECT_TRUE(row.embedded) << row.name;
    names.push_back(row.name);
  }
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"LiberationSans", "LiberationSans-Bold"}));
}

struct LayoutCase {
  const char* id;
  std::vector<const char*> lv;      // in the Latvian final invoice
  std::vector<const char*> en;      // in the English final invoice
  std::vector<const char*> credit;  // in the Latvian credit invoice
  const char* description_caption;  // the line table's, Latvian
};

const std::vector<LayoutCase>& layout_cases() {
  static const std::vector<LayoutCase> cases = {
      {"classic_latvian",
       {"Nosūtītājs", "Maksātājs", "Dokumenta numurs:", "Summa vārdos"},
       {"Sender", "Payer", "Amount excl. VAT", "Total payable"},
       {"KREDĪTRĒĶINS", "Korekcija"},
       "Apraksts"},
      {"modern_corporate",
       {"RĒĶINA TIPS", "SUMMA APMAKSAI", "Nr. REK-2024/001"},
       {"INVOICE TYPE", "DATE", "PAYMENT DUE DATE", "TOTAL PAYABLE"},
       {"KOPĀ"},
       "Apraksts"},
      {"scandinavian_minimal",
       {"Pārdevējs", "Klients", "Apmaksas informācija", "Izsniegts:"},
       {"Seller", "Client", "Payment information"},
       {"KREDĪTRĒĶINS"},
       "Apraksts"},
      {"industrial_construction",
       {"NOSŪTĪTĀJS", "MAKSĀTĀJS", "Cena bez PVN"},
       {"SENDER", "PAYER", "Unit price excl. VAT"},
       {"KREDĪTRĒĶINS"},
       "Apraksts"},
      {"elegant_serif",
       {"Nr. REK-2024/001 · 05.03.2024 · Apmaksas termiņš: 19.03.2024"},
       {"No. REK-2024/001 · 05.03.2024 · Payment due date: 19.03.2024"},
       {"KREDĪTRĒĶINS"},
       "Apraksts"},
      {"compact_dense", {"Piezīmes:", "Reģ. nr.: 40003000001"}, {"Notes:"}, {"Kopā -"}, "Apraksts"},
      {"dark_professional",
       {"RĒĶINS", " • ", "PRECES / PAKALPOJUMI"},
       {"INVOICE", "GOODS / SERVICES"},
       {"KREDĪTRĒĶINS", "KOPĀ"},
       "Apraksts"},
      {"startup_gradient",
       {"APRAKSTS", "MĒRV.", "Nr."},
       {"DESCRIPTION", "QTY"},
       {"KREDĪTRĒĶINS"},
       "APRAKSTS"},
      {"glassmorphism_modern",
       {"RĒĶINA NUMURS", "Banka", "IBAN"},
       {"INVOICE NUMBER"},
       {"KREDĪTRĒĶINS"},
       "APRAKSTS"},
      {"neo_brutalism",
       {"Nosūtītājs / Maksātājs", "Preces / pakalpojumi"},
       {"Sender / Payer", "Goods / services"},
       {"Kopā"},
       "Apraksts"},
  };
  return cases;
}

void PrintTo(const LayoutCase& c, std::ostream* out) { *out << c.id; }

class LayoutPdfTest : public InvoicePdfHome, public ::testing::WithParamInterface<LayoutCase> {
 protected:
  // A final invoice of `count` lines, every tenth at 0 % with its own basis.
  void break_pages_of(const std::string& layout, int count) {
    Invoice invoice = document("REK-" + std::to_string(count), "invoice", layout);
    for (int i = 1; i <= count; ++i) {
      const bool zero = i % 10 == 0;
      InvoiceLine line = add_line(invoice, ("Pozīcija " + std::to_string(i)).c_str(), "1", "1.00",
                                  zero ? "0.00" : "21.00");
      if (zero) {
        line.vat_category = "exempt";
        line.vat_reference = "custom";
        line.vat_reference_custom = "Atbrīvojuma pamatojums " + std::to_string(i);
        invoice_line_model().update(line,
                                    {"vat_category", "vat_reference", "vat_reference_custom"});
      }
    }
    invoice.notes = "Paldies par sadarbību";
    invoice_model().update(invoice, {"notes"});
    for (const char* language : {"lv", "en"}) {
      const auto file = build_invoice_pdf(invoice, language);
      const auto pages = pt::page_texts(file);
      const std::string closing(pdf_footer_label("invoice", language));
      const bool dark = layout == "dark_professional";  // its basis is in a card
      const std::string caption = dark ? pdf_label("vat_reference", language, true)
                                       : pdf_label("vat_reference", language) + ":";
      // The item, not the same basis naming its row in the totals' VAT breakdown.
      const std::string first_item = pdf_label("line", language) + " 10: Atbrīvojuma pamatojums 10";
      int caption_page = -1, first_item_page = -1;
      for (std::size_t p = 0; p < pages.size(); ++p) {
        EXPECT_NE(support::collapse_whitespace(pages[p]), closing) << layout << " " << language;
        if (caption_page < 0 && pages[p].find(caption) != std::string::npos) caption_page = p;
        if (first_item_page < 0 && pages[p].find(first_item) != std::string::npos)
          first_item_page = p;
      }
      EXPECT_GE(caption_page, 0) << layout << " " << language;
      EXPECT_EQ(caption_page, first_item_page) << layout << " " << language;
    }
  }
};

TEST_P(LayoutPdfTest, FinalAndCreditInvoicesInBothLanguages) {
  const LayoutCase& c = GetParam();
  Invoice invoice = final_invoice(c.id);
  invoice.notes = "Pirmā piezīme\nOtrā piezīme";
  invoice_model().update(invoice, {"notes"});

  const auto lv = build_invoice_pdf(invoice, "lv");
  expect_only_document_fonts(lv);
  EXPECT_EQ(pt::pdf_info(lv, "Title"), "Rēķins REK-2024/001");
  EXPECT_EQ(pt::pdf_info(lv, "Subject"), c.id);
  const std::string lv_text = flat_text(lv);
  for (const char* needle : c.lv) EXPECT_NE(lv_text.find(needle), std::string::npos) << needle;
  EXPECT_NE(lv_text.find("SIA <b>Koks</b> & Co"), std::string::npos);
  EXPECT_NE(lv_text.find("1234.56 EUR"), std::string::npos);
  EXPECT_NE(lv_text.find("968.00"), std::string::npos);
  if (std::string_view(c.id) != "scandinavian_minimal") {
    EXPECT_NE(lv_text.find("viens tūkstotis divi simti trīsdesmit četri EUR un 56 centi"),
              std::string::npos);
  }
  EXPECT_NE(lv_text.find("Nodokļa apgrieztā maksāšana"), std::string::npos);  // VAT basis

  const auto en = build_invoice_pdf(invoice, "en");
  EXPECT_EQ(pt::pdf_info(en, "Title"), "Invoice REK-2024/001");
  const std::string en_text = flat_text(en);
  for (const char* needle : c.en) EXPECT_NE(en_text.find(needle), std::string::npos) << needle;
  EXPECT_NE(en_text.find("Invoice prepared electronically and valid without signature."),
            std::string::npos);

  Invoice credit = credit_invoice(invoice, c.id);
  const auto credit_lv = build_invoice_pdf(credit, "lv");
  expect_only_document_fonts(credit_lv);
  const std::string credit_text = flat_text(credit_lv);
  for (const char* needle : c.credit)
    EXPECT_NE(credit_text.find(needle), std::string::npos) << needle;
  EXPECT_NE(credit_text.find("-154.56 EUR"), std::string::npos);
  EXPECT_NE(credit_text.find("Kredītrēķins par: REK-2024/001"), std::string::npos);
  EXPECT_NE(credit_text.find("Korekcijas iemesls: Preces atgriešana"), std::string::npos);
  if (std::string_view(c.id) != "scandinavian_minimal") {
    EXPECT_NE(credit_text.find("mīnus simts piecdesmit četri EUR un 56 centi"), std::string::npos);
  }
  const std::string credit_en = flat_text(build_invoice_pdf(credit, "en"));
  // No payment request on a credit invoice, in either language.
  EXPECT_EQ(credit_text.find("Apmaksāt"), std::string::npos);
  EXPECT_NE(credit_text.find("Atmaksājamā vai ieskaitāmā summa"), std::string::npos);
  EXPECT_EQ(credit_en.find("Pay by"), std::string::npos);
  EXPECT_NE(credit_en.find("refunded or set off"), std::string::npos);
  if (std::string_view(c.id) == "glassmorphism_modern") {
    // The hero, the metrics card and, in place of a due date, the invoice
    // it corrects ("KREDĪTRĒĶINS PAR").
    EXPECT_EQ(pt::count(credit_text, "KREDĪTRĒĶINS"), 3);
  }
  EXPECT_NE(credit_en.find("Correction"), std::string::npos);
  // A credit invoice has no due date of its own and nobody pays it.
  for (const char* absent : {"Apmaksas termiņš", "APMAKSAS TERMIŅŠ", "Maksātājs", "MAKSĀTĀJS"})
    EXPECT_EQ(credit_text.find(absent), std::string::npos) << absent;
  for (const char* absent : {"Payment due date", "PAYMENT DUE DATE", "Payer", "PAYER"})
    EXPECT_EQ(credit_en.find(absent), std::string::npos) << absent;

  // The final invoice made from a paid advance invoice asks for nothing.
  Invoice advance = document("PRO-2024/001", "proforma", c.id);
  advance.status = "converted";
  advance.converted_invoice = invoice.id;
  invoice_model().update(advance, {"status", "converted_invoice"});
  invoice.status = "paid";
  invoice.paid_at = "2024-03-05 10:00:00";
  invoice_model().update(invoice, {"status", "paid_at"});
  const std::string paid = flat_text(build_invoice_pdf(invoice, "lv"));
  EXPECT_EQ(paid.find("Apmaksāt līdz"), std::string::npos);
  EXPECT_NE(paid.find("Apmaksāts ar avansa rēķinu PRO-2024/001. Apmaksājamā summa: 0.00 EUR."),
            std::string::npos)
      << paid;
  EXPECT_NE(paid.find("Gala rēķins par: PRO-2024/001"), std::string::npos);
  for (const char* absent : {"Summa apmaksai", "SUMMA APMAKSAI"})
    EXPECT_EQ(paid.find(absent), std::string::npos) << absent;
}

// An invoice nobody paid, credited in full by two credit invoices, printed
// after the credits: it says it is credited at the top and where its due
// date stood, the payment sentence names them, no amount or date is asked
// for and the sums stay as printed, in both languages.
TEST_P(LayoutPdfTest, AnUnpaidInvoiceCreditedInFullAsksForNoPayment) {
  const LayoutCase& c = GetParam();
  Invoice invoice = final_invoice(c.id);
  credit_invoice(invoice, c.id);
  Invoice rest = document("KRE-2024/001-2", "credit", c.id);
  rest.original_invoice = invoice.id;
  rest.credit_reason = "invoice_error";
  invoice_model().update(rest, {"original_invoice", "credit_reason"});
  add_line(rest, "Projektēšana", "8", "100.00", "21.00", lines_.front().id);
  invoice.status = "credited";
  invoice_model().update(invoice, {"status"});

  const struct {
    const char* language;
    const char* sentence;
    const char* notice;
    std::vector<const char*> absent;
  } cases[] = {
      {"lv",
       "Rēķins ir pilnībā kreditēts ar kredītrēķiniem KRE-2024/001-1, KRE-2024/001-2. "
       "Apmaksājamā summa: 0.00 EUR.",
       "Kreditēts: šis rēķins ir pilnībā kreditēts, apmaksa nav jāveic.",
       {"Apmaksāt līdz", "Apmaksāt ar", "Summa apmaksai", "SUMMA APMAKSAI", "Apmaksas termiņš",
        "APMAKSAS TERMIŅŠ", "19.03.2024"}},
      {"en",
       "This invoice has been credited in full by credit notes KRE-2024/001-1, KRE-2024/001-2. "
       "Amount due: 0.00 EUR.",
       "Credited: this invoice has been credited in full; no payment is due.",
       {"Pay by", "Total payable", "TOTAL PAYABLE", "Payment due date", "PAYMENT DUE DATE",
        "19.03.2024"}},
  };
  for (const auto& c : cases) {
    const std::string text = flat_text(build_invoice_pdf(invoice, c.language));
    EXPECT_NE(text.find(c.sentence), std::string::npos) << text;
    EXPECT_NE(text.find(c.notice), std::string::npos) << text;
    // The header's status besides the notice.
    EXPECT_GE(pt::count(text, c.language == std::string("lv") ? "Kreditēts" : "Credited"), 2)
        << text;
    EXPECT_NE(text.find("1234.56 EUR"), std::string::npos) << c.language;
    for (const char* absent : c.absent)
      EXPECT_EQ(text.find(absent), std::string::npos) << c.language << ": " << absent;
  }
}

TEST_P(LayoutPdfTest, LongDocumentsRepeatTheLineHeaderAndSplitLongNotes) {
  const LayoutCase& c = GetParam();
  Invoice invoice = document("REK-60", "invoice", c.id);
  for (int i = 1; i <= 60; ++i)
    add_line(invoice, ("Pozīcija " + std::to_string(i)).c_str(), "1", "1.00", "21.00");
  std::string notes;
  for (int i = 0; i < 3000; ++i) notes += i % 40 == 39 ? "vārds\n" : "vārds ";
  invoice.notes = notes;
  invoice_model().update(invoice, {"notes"});
  const auto pages = pt::page_texts(build_invoice_pdf(invoice, "lv"));
  ASSERT_GE(pages.size(), 3u);
  int line_pages = 0;
  for (const auto& page : pages) {
    if (page.find("Pozīcija") == std::string::npos) continue;
    ++line_pages;
    EXPECT_NE(page.find(c.description_caption), std::string::npos);
  }
  EXPECT_GE(line_pages, 2);
}

// Line counts at which, without the page-break rules, a page held only the
// closing sentence or the VAT basis caption stood apart from its first item.
std::vector<int> page_break_line_counts(std::string_view layout) {
  static const std::map<std::string_view, std::vector<int>> counts = {
      {"classic_latvian", {43, 49}},      {"modern_corporate", {41}},
      {"scandinavian_minimal", {38, 44}}, {"industrial_construction", {48, 55}},
      {"elegant_serif", {41, 47}},        {"compact_dense", {32, 36}},
      {"dark_professional", {44}},        {"startup_gradient", {38}},
      {"glassmorphism_modern", {35}},     {"neo_brutalism", {45}},
  };
  std::vector<int> out = {40};
  const auto it = counts.find(layout);
  if (it != counts.end()) out.insert(out.end(), it->second.begin(), it->second.end());
  return out;
}

// 40 lines (and the layout's critical counts), five VAT basis items and a
// note: the VAT basis caption stays on the page of its first item, and no
// page holds the closing sentence alone.
TEST_P(LayoutPdfTest, FortyLinesBreakBetweenBlocksNotInsideThem) {
  const LayoutCase& c = GetParam();
  for (int count : page_break_line_counts(c.id)) {
    SCOPED_TRACE(count);
    break_pages_of(c.id, count);
  }
}

INSTANTIATE_TEST_SUITE_P(AllLayouts, LayoutPdfTest, ::testing::ValuesIn(layout_cases()),
                         [](const auto& info) { return std::string(info.param.id); });

class InvoicePdfTest : public InvoicePdfHome {};

TEST_F(InvoicePdfTest, FileNamesPlacesAndTheStoredReference) {
  EXPECT_EQ(safe_pdf_filename("REK-2024/001", "lv"), "REK-2024-001_LV.pdf");
  EXPECT_EQ(safe_pdf_filename("ĀŠŽ", "lv"), "invoice_LV.pdf");
  EXPECT_EQ(safe_pdf_filename(" /REK 7/ ", "en"), "REK-7_EN.pdf");
  Invoice credit;
  credit.document_type = "credit";
  credit.invoice_number = "KRE-7";
  EXPECT_EQ(safe_pdf_filename(credit, "en"), "kreditrekins_KRE-7_EN.pdf");
  Invoice advance;
  advance.document_type = "proforma";
  advance.invoice_number = "PRO-240305/1";
  EXPECT_EQ(safe_pdf_filename(advance, "lv"), "avansa_rekins_PRO-240305-1_LV.pdf");
  // The lock of handed-out documents looks for the file under the name the
  // writer gives it.
  for (const char* type : {"invoice", "proforma", "credit"})
    for (const char* number : {"PRO-240305/1", "ĀŠŽ", " /REK 7/ ", "KRE-1/2-3", "A_LV", ""})
      for (const char* language : {"lv", "en", "de"}) {
        Invoice document;
        document.document_type = type;
        document.invoice_number = number;
        EXPECT_EQ(invoice_pdf_file_name(document, language), safe_pdf_filename(document, language))
            << type << " " << number << " " << language;
      }

  set_now("2025-06-01 10:00:00");
  Invoice invoice = final_invoice("unknown_layout");
  const auto lv = build_invoice_pdf(invoice, "lv");
  EXPECT_EQ(lv,
            core::settings().profile_root_dir / "exports" / "2024-03-05" / "REK-2024-001_LV.pdf");
  EXPECT_EQ(pt::pdf_info(lv, "Subject"), "classic_latvian");
  const auto en = build_invoice_pdf(invoice, "en");
  EXPECT_EQ(en.parent_path(), lv.parent_path());
  EXPECT_TRUE(std::filesystem::exists(lv));
  auto stored = invoice_model().get(invoice.id);
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->pdf_file, "exports/2024-03-05/REK-2024-001_EN.pdf");
  EXPECT_EQ(stored->updated_at, "2025-06-01 10:00:00");
  // Only the temporary-free final files are left in the folder.
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(lv.parent_path())) {
    (void)entry;
    ++files;
  }
  EXPECT_EQ(files, 2);
}

TEST_F(InvoicePdfTest, RefusedDocumentsWriteNothing) {
  // Stored as refused: the PDF is made of the document as stored.
  Invoice invoice = final_invoice();
  invoice.status = "draft";
  invoice_model().update(invoice, {"status"});
  try {
    build_invoice_pdf(invoice);
    ADD_FAILURE();
  } catch (const InvoicePdfValidationError& e) {
    EXPECT_STREQ(e.what(),
                 "PDF nevar ģenerēt, kamēr rēķins ir melnraksts. Aizpildi obligātos dokumenta "
                 "datus.");
  }
  Invoice advance = document("PRO-1", "proforma");
  advance.status = "draft";
  EXPECT_THROW(
      {
        try {
          validate_invoice_for_pdf(advance);
        } catch (const InvoicePdfValidationError& e) {
          EXPECT_NE(std::string(e.what()).find("kamēr avansa rēķins ir melnraksts"),
                    std::string::npos);
          throw;
        }
      },
      InvoicePdfValidationError);

  Invoice credit = credit_invoice(final_invoice("classic_latvian", "REK-2"), "classic_latvian");
  credit.credit_reason = "other";
  credit.credit_reason_other = " ";
  invoice_model().update(credit, {"credit_reason", "credit_reason_other"});
  try {
    build_invoice_pdf(credit);
    ADD_FAILURE();
  } catch (const InvoicePdfValidationError& e) {
    const std::string message = e.what();
    EXPECT_EQ(message.rfind("PDF nevar ģenerēt. Trūkst: ", 0), 0u) << message;
    const std::string tail = "kredītrēķina paskaidrojums.";
    EXPECT_EQ(message.substr(message.size() - tail.size()), tail);
  }
  EXPECT_FALSE(
      std::filesystem::exists(core::settings().profile_root_dir / "exports" / "2024-03-05"));
  EXPECT_EQ(invoice_model().get(credit.id)->pdf_file, "");
}

// What only the e-invoice forbids (a reason on a zero-rated line, as older
// records and seeded data hold) does not stop the printed document; each
// line's basis is printed once, in the document's language.
TEST_F(InvoicePdfTest, TheVatBasisIsPrintedOnceInTheDocumentsLanguage) {
  Invoice invoice = document("REK-3");
  InvoiceLine own = add_line(invoice, "Darbs", "1", "100.00", "0.00");
  own.vat_category = "zero";
  own.vat_reference = "custom";
  own.vat_reference_custom = "Eksporta vai atbrīvota darījuma PVN pamatojums";
  invoice_line_model().update(own);
  InvoiceLine exported = add_line(invoice, "Dators", "1", "500.00", "0.00");
  exported.vat_category = "zero";
  exported.vat_reference = "export";
  invoice_line_model().update(exported);
  invoice.status = "paid";
  invoice.paid_at = "2024-03-05 10:00:00";
  invoice_model().update(invoice, {"status", "paid_at"});

  const std::string lv = flat_text(build_invoice_pdf(invoice, "lv"));
  EXPECT_NE(lv.find("Rinda 1: Eksporta vai atbrīvota darījuma PVN pamatojums"), std::string::npos)
      << lv;
  EXPECT_NE(lv.find("Rinda 2: Preču eksports, Direktīvas 2006/112/EK 146. panta"),
            std::string::npos);
  EXPECT_EQ(lv.find("Cits pamatojums"), std::string::npos);
  EXPECT_EQ(pt::count(lv, "Rinda 1:"), 1);
  EXPECT_NE(lv.find("Rēķins ir apmaksāts. Apmaksājamā summa: 0.00 EUR."), std::string::npos);
  const std::string en = flat_text(build_invoice_pdf(invoice, "en"));
  EXPECT_NE(en.find("Line 2: VAT Law Section 43(1) - export"), std::string::npos) << en;
  EXPECT_EQ(en.find("Preču eksports"), std::string::npos);
}

TEST(PdfRefusalMessage, NamesWhatIsMissingOnceAndEndsEachSentenceOnce) {
  struct Case {
    std::vector<std::string> findings;
    const char* message;
  };
  const Case cases[] = {
      {{"Trūkst rēķina apmaksas termiņa."}, "PDF nevar ģenerēt. Trūkst: rēķina apmaksas termiņa."},
      {{"Trūkst rēķina numura.", "aprēķinātas summas", "oriģinālais rēķins"},
       "PDF nevar ģenerēt. Trūkst: rēķina numura, aprēķinātas summas, oriģinālais rēķins."},
      {{"Rindas summa bez PVN nesakrīt ar aprēķinu."},
       "PDF nevar ģenerēt. Rindas summa bez PVN nesakrīt ar aprēķinu."},
      {{"Rēķinam nav norādīts bankas konts / IBAN.", "Trūkst rēķina valūtas.",
        "Rinda 1: trūkst apraksta."},
       "PDF nevar ģenerēt. Trūkst: rēķina valūtas. Rēķinam nav norādīts bankas konts / IBAN. "
       "Rinda 1: trūkst apraksta."},
  };
  for (const Case& c : cases) EXPECT_EQ(pdf_refusal_message(c.findings), c.message);
}

TEST_F(InvoicePdfTest, MissingDueDateIsNamedOnce) {
  Invoice invoice = final_invoice();
  invoice.due_date.reset();
  invoice_model().update(invoice, {"due_date"});
  try {
    build_invoice_pdf(invoice);
    ADD_FAILURE();
  } catch (const InvoicePdfValidationError& e) {
    const std::string message = e.what();
    EXPECT_EQ(pt::count(message, "Trūkst"), 1) << message;
    EXPECT_EQ(message.find(".."), std::string::npos) << message;
    EXPECT_NE(message.find("apmaksas termiņa"), std::string::npos) << message;
  }
}

// The logo of 300 x 100 px in the classic 42 x 18 mm box: 119.1 x 39.7 pt.
TEST_F(InvoicePdfTest, LogoFitsItsBoxWithoutGrowing) {
  Invoice invoice = final_invoice();
  const auto file = build_invoice_pdf(invoice);
  pt::PageImage page(file, 1);
  // Scan the header's first cell for the red logo.
  double left = 1e9, right = 0, top = 1e9, bottom = 0;
  for (double y = 30; y < 140; y += 0.5) {
    for (double x = 40; x < 200; x += 0.5) {
      const pdf::Color c = page.at(x, y);
      if (c.r > 200 && c.g < 60 && c.b < 60) {
        left = std::min(left, x), right = std::max(right, x);
        top = std::min(top, y), bottom = std::max(bottom, y);
      }
    }
  }
  EXPECT_NEAR(right - left, pdf::mm(42), 2.0);
  EXPECT_NEAR((bottom - top) * 3, right - left, 4.0);
}

TEST_F(InvoicePdfTest, EnglishDocumentsNameCountriesInEnglish) {
  companies::CompanyProfile& seller = company();
  seller.address_line1 = "Brīvības iela 1";
  seller.city = "Rīga";
  seller.postal_code = "LV-1010";
  seller.country_code = "LV";
  companies::save_company_profile(seller);
  client_.address_line1 = "Hauptstraße 5";
  client_.city = "Berlin";
  client_.postal_code = "10115";
  client_.country_code = "DE";
  clients::save_client(client_);
  Invoice invoice = final_invoice();
  const std::string en = flat_text(build_invoice_pdf(invoice, "en"));
  EXPECT_NE(en.find("Brīvības iela 1, Rīga, LV-1010, Latvia"), std::string::npos) << en;
  EXPECT_NE(en.find("Hauptstraße 5, 10115 Berlin, Germany"), std::string::npos) << en;
  EXPECT_EQ(en.find("Latvija"), std::string::npos);
  EXPECT_EQ(en.find("Vācija"), std::string::npos);
  const std::string lv = flat_text(build_invoice_pdf(invoice, "lv"));
  EXPECT_NE(lv.find("LV-1010, Latvija"), std::string::npos);
  EXPECT_NE(lv.find("Berlin, Vācija"), std::string::npos);
}

// The 3:1 logo of the fintech hero stays in its cell, left of the name.
TEST_F(InvoicePdfTest, GlassmorphismLogoStaysLeftOfTheCompanyName) {
  Invoice invoice = final_invoice("glassmorphism_modern", "REK-G");
  const auto file = build_invoice_pdf(invoice);
  const pt::Word* name = nullptr;
  const auto words = pt::pdf_words(file);
  for (const auto& word : words)
    if (word.page == 1 && word.text == "SIA" && (!name || word.y_min < name->y_min)) name = &word;
  ASSERT_NE(name, nullptr);
  pt::PageImage page(file, 1, 200);
  int logo_pixels = 0;
  double logo_right = 0;
  for (double y = 0; y < pdf::mm(60); y += page.pixel()) {
    for (double x = 0; x < pdf::mm(120); x += page.pixel()) {
      const pdf::Color c = page.at(x, y);
      if (c.r > 200 && c.g < 60 && c.b < 60) ++logo_pixels, logo_right = std::max(logo_right, x);
    }
  }
  EXPECT_GT(logo_pixels, 1000);
  EXPECT_LT(logo_right, name->x_min);
}

TEST_F(InvoicePdfTest, LayoutColoursAtPixelLevel) {
  // Dark professional: every page dark at its corners.
  Invoice dark = document("REK-D", "invoice", "dark_professional");
  for (int i = 1; i <= 40; ++i) add_line(dark, "Darbs", "1", "1.00", "21.00");
  const auto dark_file = build_invoice_pdf(dark);
  const int pages = std::stoi(pt::pdf_info(dark_file, "Pages"));
  ASSERT_GE(pages, 2);
  for (int p = 1; p <= pages; ++p) {
    pt::PageImage image(dark_file, p);
    for (auto [x, y] : {std::pair{2.0, 2.0}, {590.0, 2.0}, {2.0, 838.0}, {590.0, 838.0}})
      EXPECT_EQ(image.at(x, y), pdf::Color::hex("#081220")) << p << " " << x << "," << y;
  }

  // Startup gradient: the three colours of the bar under the top margin.
  Invoice startup = final_invoice("startup_gradient", "REK-S");
  pt::PageImage bar(build_invoice_pdf(startup), 1);
  const double bar_y = pdf::mm(13) + pdf::mm(1.5);
  EXPECT_EQ(bar.at(pdf::mm(20), bar_y), pdf::Color::hex("#6d5ef9"));
  EXPECT_EQ(bar.at(pdf::mm(105), bar_y), pdf::Color::hex("#7c4dff"));
  EXPECT_EQ(bar.at(pdf::mm(190), bar_y), pdf::Color::hex("#22d3ee"));
}

// The totals box ends where the line table above it ends, in layouts whose
// blocks are narrower than the page frame, for final and credit invoices.
TEST_F(InvoicePdfTest, TotalsBoxKeepsToTheRightEdgeOfTheLineTable) {
  Invoice original;
  int n = 0;
  for (const char* layout : {"modern_corporate", "classic_latvian", "industrial_construction"}) {
    original = final_invoice(layout, "REK-T" + std::to_string(++n));
    Invoice credit = credit_invoice(original, layout);
    credit.invoice_number = "KRE-T" + std::to_string(n);  // the fixture's number is one
    invoice_model().update(credit, {"invoice_number"});
    for (Invoice invoice : {original, credit}) {
      SCOPED_TRACE(std::string(layout) + " " + invoice.document_type);
      const auto file = build_invoice_pdf(invoice);
      // A line row (its number in the first column) and the first totals
      // amount after the lines.
      const auto words = pt::pdf_words(file);
      double row_y = 0, totals_y = 0;
      for (const auto& word : words)
        if (word.page == 1 && word.text == "1." && word.x_min < pdf::mm(40) && row_y == 0)
          row_y = (word.y_min + word.y_max) / 2;
      for (const auto& word : words)
        if (word.page == 1 && word.text == "EUR" && word.y_min > row_y && totals_y == 0)
          totals_y = (word.y_min + word.y_max) / 2;
      ASSERT_GT(row_y, 0);
      ASSERT_GT(totals_y, 0);
      pt::PageImage page(file, 1, 150);
      // The right edge of each box: the first pixel that is not white,
      // coming from the page's right edge.
      const auto right_edge = [&](double y) {
        for (double x = pdf::mm(210); x > pdf::mm(105); x -= page.pixel())
          if (page.at(x, y) != pdf::kWhite) return x;
        return 0.0;
      };
      EXPECT_NEAR(right_edge(totals_y), right_edge(row_y), 0.5);
    }
  }
}

TEST_F(InvoicePdfTest, NeoBrutalismRowsAlternate) {
  Invoice invoice = final_invoice("neo_brutalism", "REK-N");
  const auto file = build_invoice_pdf(invoice);
  std::vector<double> rows;
  for (const auto& word : pt::pdf_words(file)) {
    // Row numbers stand in the first column (the IBAN in groups of four may end in "1." too).
    const bool numbered = word.text == "1." || word.text == "2." || word.text == "3.";
    if (numbered && word.x_min < pdf::mm(13 + 8)) rows.push_back(word.y_min);
  }
  ASSERT_EQ(rows.size(), 3u);
  pt::PageImage page(file, 1);
  const double x = pdf::mm(13 + 8 + 40);  // right end of the description cells, past the text
  EXPECT_EQ(page.at(x, rows[0]), pdf::kWhite);
  EXPECT_EQ(page.at(x, rows[1]), pdf::Color::hex("#fff7ed"));
  EXPECT_EQ(page.at(x, rows[2]), pdf::kWhite);
}

}  // namespace
}  // namespace tarvelo::invoices
