// Inputs the later steps cannot carry are refused on the forms that take
// them, with a Latvian field error and nothing stored: IBAN check digits, a
// VAT number outside its country's pattern, a currency outside ISO 4217,
// amounts beyond the stored digits, and VAT combinations an e-invoice
// cannot express.
#include <gmock/gmock.h>

#include "clients/client.h"
#include "companies/bank_account.h"
#include "companies/iban.h"
#include "framework/model_query.h"
#include "invoices/codes/einvoice_currencies.h"
#include "invoices/invoice.h"
#include "invoices/invoice_line.h"
#include "invoices/pages/line_vat_options.h"
#include "master_data_page_test.h"

namespace tarvelo::testing {
namespace {
using framework::QueryDict;

// SetUp logs in after the base set-up, so every request in these tests runs as that user; each
// test makes the company its form needs.
class InputChecksTest : public MasterDataPageTest {
 protected:
  void SetUp() override {
    MasterDataPageTest::SetUp();
    log_in();
  }

  // One line in "gab." per (description, quantity, price, VAT option,
  // custom reason or empty).
  QueryDict invoice_post_with_reasons(std::int64_t client,
                                      std::vector<std::array<std::string, 5>> lines,
                                      const std::string& currency = "EUR") {
    // Each five-field input is widened to invoice_post's row layout by putting the fixed unit
    // "gab." third and dropping the reason, which is applied below: {"Darbs", "1", "10", "21", ""}
    // becomes {"Darbs", "1", "gab.", "10", "21"}.
    std::vector<std::array<std::string, 5>> rows;
    for (const auto& line : lines) rows.push_back({line[0], line[1], "gab.", line[2], line[3]});
    QueryDict post = invoice_post(client, rows, "2025-03-15", "2025-03-29", currency);
    for (std::size_t i = 0; i < lines.size(); ++i) {
      // An empty reason leaves the line on whatever VAT reference invoice_post gave it; only a
      // non-empty one switches that line to "custom" with its text.
      if (lines[i][4].empty()) continue;
      // Field names carry the line's index, so the reason of the second line goes to
      // "lines-1-vat_reference_custom".
      const std::string p = "lines-" + std::to_string(i) + "-";
      post.set(p + "vat_reference", "custom");
      post.set(p + "vat_reference_custom", lines[i][4]);
    }
    return post;
  }
};

TEST_F(InputChecksTest, TheCompanyPageTakesOnlyIbansWhoseCheckDigitsHold) {
  make_company();
  struct Case {
    const char* iban;
    const char* stored;  // nullptr: refused
  };
  // The first three are refused and must store no account. The fourth shows that lower case and
  // blanks are accepted, stored in upper case without blanks.
  const Case cases[] = {
      {"LV80 HABA 0551 0000 0000 1", nullptr},  // a wrong check digit pair
      {"LV44HABA055100000000X", nullptr},       // a letter where the number ends
      {"LV44", nullptr},
      {"lv44 haba 0551 0000 0000 1", "LV44HABA0551000000001"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.iban);
    QueryDict post = company_post();
    // Each case posts the company form with only this one account row, so the number of stored
    // accounts shows whether it was kept.
    add_row(post, 0, 0, "Swedbank", c.iban, /*is_default=*/true);
    set_rows(post, 1, 0);
    framework::Response r = client_->post("/company/", post);
    const auto accounts = companies::bank_account_model().list();
    // A refusal renders the form again with status 200 and the IBAN error; an acceptance redirects
    // with 302, and the body is printed only to explain an unexpected refusal.
    if (!c.stored) {
      EXPECT_EQ(r.status, 200);
      EXPECT_THAT(r.body, HasSubstr(companies::IBAN_ERROR));
      EXPECT_TRUE(accounts.empty());
    } else {
      EXPECT_EQ(r.status, 302) << r.body;
      ASSERT_EQ(accounts.size(), 1u);
      EXPECT_EQ(accounts[0].iban, c.stored);
    }
  }
  // IBANs are stored without blanks; format_iban regroups them in fours for display, the form the
  // invoice form below is expected to show.
  EXPECT_EQ(companies::format_iban("LV44HABA0551000000001"), "LV44 HABA 0551 0000 0000 1");
  // The invoice form offers the stored account in groups of four too.
  clients::Client client;
  // The client belongs to the one company made above, so the invoice form offers that company's
  // stored account.
  client.company_profile = companies::company_profile_model().list().front().id;
  client.name = "SIA Ābols";
  client.registration_number = "40003000002";
  clients::save_client(client);
  EXPECT_THAT(client_->get("/invoices/add/?template=classic_latvian").body,
              HasSubstr("Swedbank - LV44 HABA 0551 0000 0000 1"));

  // The company form checks its default currency as well: lower-case "eur" is refused with the
  // same currency error the invoice form uses.
  QueryDict lower = company_post();
  lower.set("default_currency", "eur");
  framework::Response refused = client_->post("/company/", lower);
  EXPECT_EQ(refused.status, 200);
  EXPECT_THAT(refused.body, HasSubstr(invoices::CURRENCY_ERROR));
}

TEST_F(InputChecksTest, AClientVatNumberMustFitItsCountrysPattern) {
  make_company();
  QueryDict post = client_post("SIA Ābols", "40003000002");
  // "LV123" does not fit the Latvian pattern; the refusal must leave no client stored.
  post.set("vat_number", "LV123");
  framework::Response refused = client_->post("/clients/add/", post);
  EXPECT_EQ(refused.status, 200);
  EXPECT_THAT(refused.body, HasSubstr("PVN numura formāts nav korekts."));
  EXPECT_EQ(clients::client_model().count(), 0u);
  // A German number without its prefix, and the number of another country.
  post.set("country_code", "DE");
  post.set("vat_number", "123456789");
  EXPECT_THAT(client_->post("/clients/add/", post).body,
              HasSubstr("PVN numura formāts nav korekts."));
  post.set("vat_number", "LV40003000002");
  EXPECT_THAT(client_->post("/clients/add/", post).body,
              HasSubstr("PVN numura formāts nav korekts."));
  EXPECT_EQ(clients::client_model().count(), 0u);
  // Lower case, blanks, dots and dashes around a well-formed German number are accepted, so the
  // number is normalised before its pattern is checked.
  post.set("vat_number", "de 123.456-789");
  EXPECT_EQ(client_->post("/clients/add/", post).status, 302);
}

TEST_F(InputChecksTest, TheInvoiceFormRefusesWhatTheDocumentCannotCarry) {
  auto company = make_company();
  const clients::Client client = save_test_client(company.id, "SIA Ābols", "40003000002");

  struct Case {
    const char* name;
    QueryDict post;
    std::string message;
  };
  // Amounts use the decimal comma of the Latvian form. Two 0 % lines of 6000000000 each fit on
  // their own, but together they make 12000000000, which the document total cannot hold.
  const std::string big = "9999999999,99";
  const Case cases[] = {
      {"lower-case currency",
       invoice_post_with_reasons(client.id, {{{"Darbs", "1", "10", "21", ""}}}, "eur"),
       invoices::CURRENCY_ERROR},
      {"digits as currency",
       invoice_post_with_reasons(client.id, {{{"Darbs", "1", "10", "21", ""}}}, "12"),
       invoices::CURRENCY_ERROR},
      {"largest quantity times largest price",
       invoice_post_with_reasons(client.id, {{{"Darbs", "999999999,999", big, "21", ""}}}),
       invoices::LINE_AMOUNT_TOO_LARGE_ERROR},
      {"a line whose VAT takes it past 12 digits",
       invoice_post_with_reasons(client.id, {{{"Darbs", "1000", "9999999,99", "21", ""}}}),
       invoices::LINE_AMOUNT_TOO_LARGE_ERROR},
      {"lines that fit, a total that does not",
       invoice_post_with_reasons(client.id, {{{"Darbs", "1", "6000000000", "0", ""},
                                              {"Darbs", "1", "6000000000", "0", ""}}}),
       invoices::DOCUMENT_TOTAL_TOO_LARGE_ERROR},
      {"two exemption reasons in one category",
       invoice_post_with_reasons(client.id, {{{"Kurss", "1", "10", "exempt", "Pamatojums A"},
                                              {"Kurss", "1", "10", "exempt", "Pamatojums B"}}}),
       "E-rēķinā PVN kategorijai E var būt tikai viens atbrīvojuma pamatojums (BR-E-01)"},
      {"a not-subject line beside a taxed line",
       invoice_post_with_reasons(client.id, {{{"Darbs", "1", "10", "21", ""},
                                              {"Nodeva", "1", "10", "non_taxable", "Ārpus PVN"}}}),
       "nedrīkst apvienot ar citu PVN kategoriju rindām (BR-O-11, BR-O-12)"},
      {"an exempt line from a company without a VAT number",
       invoice_post_with_reasons(client.id, {{{"Darbs", "1", "10", "21", ""},
                                              {"Kurss", "1", "10", "exempt", "Pamatojums A"}}}),
       "Rinda 2: no PVN atbrīvotai rindai uzņēmuma rekvizītos jānorāda pārdevēja PVN numurs."},
  };
  // Counts are checked after every case, so a case that stored an invoice or a line before
  // refusing would fail here and in every case after it.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    framework::Response r = client_->post("/invoices/add/", c.post);
    EXPECT_EQ(r.status, 200);
    EXPECT_THAT(r.body, HasSubstr(c.message));
    EXPECT_EQ(invoices::invoice_model().count(), 0u);
    EXPECT_EQ(invoices::invoice_line_model().count(), 0u);
  }
  // One reason for every exempt line is accepted from a company with a VAT
  // number.
  company.vat_number = "LV40003000001";
  companies::save_company_profile(company);
  EXPECT_EQ(client_
                ->post("/invoices/add/",
                       invoice_post_with_reasons(
                           client.id, {{{"Kurss", "1", "10", "exempt", "Pamatojums A"},
                                        {"Kurss", "2", "10", "exempt", "Pamatojums A"}}}))
                .status,
            302);
}

}  // namespace
}  // namespace tarvelo::testing
