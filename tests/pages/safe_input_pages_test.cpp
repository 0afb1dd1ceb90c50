// Hostile input through the pages: characters XML cannot carry are refused in
// a text field of every form with one message, while TAB and Latvian text are
// kept and the e-invoices of the saved records stay well-formed; impossible
// dates, a due date before the issue date, an over-long note, invalid UTF-8
// and methods a page does not take are refused.
#include <gmock/gmock.h>

#include <functional>

#include "clients/client.h"
#include "documents/xml_builder.h"
#include "invoices/invoice.h"
#include "master_data_page_test.h"
#include "products/product_service.h"
#include "support/clock.h"
#include "validation/ubl_document.h"

namespace tarvelo::invoices {
namespace {
using namespace tarvelo::testing;
using framework::QueryDict;
using ::testing::Not;

// The one message every form shows for a refused character; the tests match it as a substring, so
// each form's check must produce exactly this text.
constexpr const char* kForbidden = "Vērtībā nedrīkst būt vadības vai neatļautas rakstzīmes.";

// Before each test: a fixed clock, a signed-in session, a company and one client. That fixture
// client is why the client count starts at 1 in the UTF-8 test.
class SafeInputPagesTest : public MasterDataPageTest {
 protected:
  void SetUp() override {
    MasterDataPageTest::SetUp();
    // The clock stands at 2025-03-15 10:00, so the default issue date is today and an issue year
    // of 2052 lies far outside a year from now.
    support::set_clock_for_tests(std::make_shared<support::FixedClock>(
        std::chrono::sys_days(std::chrono::year(2025) / 3 / 15) + std::chrono::hours(10)));
    log_in();
    company_ = make_company();
    client_id_ = save_test_client(company_.id, "SIA Pircējs", "40003000002").id;
  }
  void TearDown() override {
    // The test clock is put back before the base fixture tears down, so no later test sees the
    // fixed moment.
    support::reset_clock();
    MasterDataPageTest::TearDown();
  }

  // The create page's post of one line for the fixture's client.
  QueryDict invoice_post(const char* issue = "2025-03-15", const char* due = "2025-03-29") const {
    // One line of one unit at price 10 with rate 21; by default the due date is two weeks after
    // the issue date, which lets the post save.
    return MasterDataPageTest::invoice_post(client_id_, {{{"Darbs", "1", "gab.", "10", "21"}}},
                                            issue, due);
  }
  // Reads pending flash messages by rendering a plain page whose body carries them.
  std::string flashes() { return client_->get("/terms/").body; }

  companies::CompanyProfile company_;
  // Zero until SetUp saves the fixture's client.
  std::int64_t client_id_ = 0;
};

TEST_F(SafeInputPagesTest, EveryFormRefusesWhatXmlCannotCarryAndKeepsTabsAndLatvian) {
  struct FormCase {
    const char* form;
    const char* path;
    const char* field;  // its HTML name
    // Builds a complete, valid post for the form, so that only the field under test can make it
    // fail.
    std::function<QueryDict()> post;
  };
  const std::vector<FormCase> forms = {
      {"company", "/company/", "name", [] { return company_post(); }},
      {"bank account", "/company/", "bank_accounts-0-label",
       [] {
         QueryDict post = company_post();
         // The bank-account label field exists only once the post carries one account row.
         add_row(post, 0, 0, "Konts", "LV80BANK0000435195001", true);
         set_rows(post, 1, 0);
         return post;
       }},
      {"client", "/clients/add/", "name", [] { return client_post("SIA Jauns", "40003000009"); }},
      {"catalogue item", "/produkti-pakalpojumi/add/", "name",
       [] {
         return QueryDict{{"item_type", "goods"},
                          {"name", "Skrūve"},
                          {"unit", "gab."},
                          {"unit_code", "H87"},
                          {"default_unit_price", "1,00"},
                          {"default_vat_rate", "21"},
                          {"default_vat_category", "standard"},
                          {"is_active", "on"}};
       }},
      {"invoice notes", "/invoices/add/", "notes", [this] { return invoice_post(); }},
      {"line description", "/invoices/add/", "lines-0-description",
       [this] { return invoice_post(); }},
      {"e-invoice reference", "/invoices/add/", "einvoice_metadata-order_reference",
       [this] { return invoice_post(); }},
  };
  for (const FormCase& f : forms) {
    // An escape sequence, a bell control character, and a three-byte UTF-8 character that XML may
    // not hold.
    for (const char* bad : {"A\x1b[2JB", "Zvans\x07", "Beigas\xEF\xBF\xBF"}) {
      QueryDict post = f.post();
      post.set(f.field, bad);
      framework::Response refused = client_->post(f.path, post);
      // 200 means the form was shown again with its errors; a save would have answered 302.
      EXPECT_EQ(refused.status, 200) << f.form << " took " << bad;
      EXPECT_THAT(refused.body, HasSubstr(kForbidden)) << f.form;
    }
    // A fresh post for each attempt, since set() changed the previous copy.
    QueryDict post = f.post();
    // The form name makes each kept text unique, so the client saved here can later be found as
    // "Ābols\tun ķirsis client".
    post.set(f.field, std::string("Ābols\tun ķirsis ") + f.form);
    framework::Response saved = client_->post(f.path, post);
    // The start of the body is printed to show which field error blocked the save.
    EXPECT_EQ(saved.status, 302) << f.form << ": " << saved.body.substr(0, 3000);
  }
  // The kept texts are in the records, and the e-invoice of every saved
  // document, one for the new client among them, is well-formed XML.
  const auto saved_client =
      clients::client_model().list(framework::Query().where("name", "Ābols\tun ķirsis client"));
  // The tab must have survived storage for this exact-name query to find the client.
  ASSERT_EQ(saved_client.size(), 1u);
  QueryDict post = invoice_post();
  post.set("client", std::to_string(saved_client.front().id));
  // Adds an invoice for the new client, so its name also passes through the XML builder.
  ASSERT_EQ(client_->post("/invoices/add/", post).status, 302);
  const std::vector<Invoice> invoices = invoice_model().list();
  // Four invoices: one from each of the three invoice form cases, plus the one just saved.
  ASSERT_EQ(invoices.size(), 4u);
  for (const Invoice& invoice : invoices) {
    const std::string xml = documents::build_invoice_xml(invoice, {false}).bytes;
    // parse_document throws on XML that is not well-formed.
    EXPECT_NO_THROW(validation::parse_document(xml)) << invoice.invoice_number;
  }
}

TEST_F(SafeInputPagesTest, InvalidUtf8IsRefusedBeforeAnyFieldRewritesIt) {
  QueryDict post = client_post("SIA Jauns", "40003000009");
  // The byte 0xFF never occurs in valid UTF-8.
  post.set("vat_number", "LV4000\xff");
  framework::Response refused = client_->post("/clients/add/", post);
  EXPECT_EQ(refused.status, 200);
  EXPECT_THAT(refused.body, HasSubstr("Vērtība nav derīgs UTF-8 teksts."));
  // Only the fixture's client exists, so nothing was saved.
  EXPECT_EQ(clients::client_model().count(), 1u);
}

TEST_F(SafeInputPagesTest, DocumentDatesStayWithinTheirYearsAndOrder) {
  // Year 0, a two-digit year that must not become 2025, one year below the range and one above it.
  // The due date is empty, so only the issue date is judged.
  for (const char* issue : {"0000-01-01", "0025-03-15", "1899-12-31", "9999-01-01"}) {
    framework::Response refused = client_->post("/invoices/add/", invoice_post(issue, ""));
    EXPECT_EQ(refused.status, 200) << issue;
    EXPECT_THAT(refused.body, HasSubstr("Ievadiet datumu no 1900. līdz 9998. gadam.")) << issue;
  }
  // A due date one day before the issue date.
  framework::Response early =
      client_->post("/invoices/add/", invoice_post("2025-03-15", "2025-03-14"));
  EXPECT_EQ(early.status, 200);
  EXPECT_THAT(early.body, HasSubstr("Apmaksas termiņš nevar būt agrāks par izrakstīšanas datumu."));
  // None of the refused posts saved an invoice.
  EXPECT_EQ(invoice_model().count(), 0u);

  // The same day is a due date; a year typed wrong is saved with a warning.
  ASSERT_EQ(client_->post("/invoices/add/", invoice_post("2025-03-15", "2025-03-15")).status, 302);
  // The issue date equals the clock's day, so no distance warning is raised.
  EXPECT_THAT(flashes(), Not(HasSubstr("vairāk nekā gadu")));
  // 2052 is 27 years after the clock's 2025, yet the invoice is saved with only a warning.
  ASSERT_EQ(client_->post("/invoices/add/", invoice_post("2052-03-15", "2052-03-29")).status, 302);
  EXPECT_THAT(flashes(), HasSubstr("Izrakstīšanas datums ir vairāk nekā gadu attālu no šodienas."));
}

TEST_F(SafeInputPagesTest, NotesHaveALengthLimit) {
  QueryDict post = invoice_post();
  // 10 × 1024 × 1024 = 10485760 characters; the message quotes that exact count.
  post.set("notes", std::string(10 * 1024 * 1024, 'a'));
  framework::Response refused = client_->post("/invoices/add/", post);
  EXPECT_EQ(refused.status, 200);
  EXPECT_THAT(refused.body, HasSubstr("ne vairāk kā 4000 rakstzīmes (tagad ir 10485760)"));
  // Exactly 4000 characters is accepted, so the limit includes its bound.
  post.set("notes", std::string(4000, 'a'));
  EXPECT_EQ(client_->post("/invoices/add/", post).status, 302);
}

TEST_F(SafeInputPagesTest, FormPagesAnswerOtherMethodsWith405) {
  for (const char* method : {"PUT", "PATCH", "DELETE"}) {
    for (const char* path : {"/company/", "/clients/add/", "/invoices/add/", "/settings/"}) {
      // The request reaches the method check, so the answer is 405 and not a CSRF refusal.
      framework::Response answer =
          client_->request(method, path, "{}", "application/json");  // CSRF token in the header
      EXPECT_EQ(answer.status, 405) << method << " " << path;
      // The same four methods are named in the Allow header on every page.
      EXPECT_EQ(answer.header("Allow"), "GET, HEAD, POST, OPTIONS") << path;
    }
  }
  // The refused requests leave the page working for GET.
  EXPECT_EQ(client_->get("/company/").status, 200);
}

TEST_F(SafeInputPagesTest, FormsLeaveCheckingToTheServer) {
  // The browser's own checks would answer in its language, before the
  // server's Latvian messages.
  for (const char* path : {"/company/", "/clients/add/", "/produkti-pakalpojumi/add/",
                           "/invoices/add/", "/settings/"}) {
    const std::string page = client_->get(path).body;
    std::size_t forms = 0;
    // Visits each occurrence of "<form" in turn.
    for (std::size_t at = page.find("<form"); at != std::string::npos;
         at = page.find("<form", at + 1)) {
      ++forms;
      // The substring runs from "<form" up to the first '>', which is the opening tag alone, so
      // novalidate must be one of its attributes.
      EXPECT_THAT(page.substr(at, page.find('>', at) - at), HasSubstr("novalidate")) << path;
    }
    // Without a form, the loop above would check nothing.
    EXPECT_GT(forms, 0u) << path;
  }
}

}  // namespace
}  // namespace tarvelo::invoices
