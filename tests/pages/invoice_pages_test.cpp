// The invoice pages through the whole middleware chain: creating with the
// line formset, the list's filters and search, the credit page with its
// limits, editing, the status change and the detail page.
#include <gmock/gmock.h>

#include "clients/client.h"
#include "framework/templates.h"
#include "invoices/invoice.h"
#include "invoices/invoice_line.h"
#include "master_data_page_test.h"
#include "products/product_service.h"
#include "support/clock.h"

namespace tarvelo::invoices {
namespace {
using namespace tarvelo::testing;
using framework::QueryDict;

class InvoicePagesTest : public MasterDataPageTest {
 protected:
  void SetUp() override {
    MasterDataPageTest::SetUp();
    log_in();
  }
  void TearDown() override {
    support::reset_clock();
    MasterDataPageTest::TearDown();
  }
  void set_today(const char* iso) {
    auto date = support::parse_iso_date(iso);
    support::set_clock_for_tests(std::make_shared<support::FixedClock>(
        std::chrono::sys_days(*date) + std::chrono::hours(10)));
  }
  clients::Client make_client(std::int64_t company, const std::string& name) {
    clients::Client c;
    c.company_profile = company;
    c.name = name;
    c.registration_number = "4000" + std::to_string(++clients_);
    clients::save_client(c);
    return c;
  }
  // The create page's post with `lines` rows of (description, quantity, unit, price, vat).
  static QueryDict invoice_post(std::int64_t client, std::vector<std::array<std::string, 5>> lines,
                                const char* issue = "2025-03-15", const char* due = "2025-03-29") {
    QueryDict post{{"client", std::to_string(client)},
                   {"issue_date", issue},
                   {"due_date", due},
                   {"currency", "EUR"},
                   {"lines-TOTAL_FORMS", std::to_string(lines.size())},
                   {"lines-INITIAL_FORMS", "0"}};
    for (std::size_t i = 0; i < lines.size(); ++i) {
      const std::string p = "lines-" + std::to_string(i) + "-";
      post.set(p + "description", lines[i][0]);
      post.set(p + "quantity", lines[i][1]);
      post.set(p + "unit", lines[i][2]);
      post.set(p + "unit_price", lines[i][3]);
      post.set(p + "vat_option", lines[i][4]);
    }
    return post;
  }
  Invoice create(std::int64_t client, std::vector<std::array<std::string, 5>> lines,
                 const char* issue = "2025-03-15", const char* due = "2025-03-29") {
    framework::Response saved =
        client_->post("/invoices/add/", invoice_post(client, lines, issue, due));
    EXPECT_EQ(saved.status, 302) << saved.body;
    return invoice_model().list(framework::Query().order_by({"-id"}).limit(1)).front();
  }
  std::string flashes() { return client_->get("/terms/").body; }

  int clients_ = 0;
};

TEST_F(InvoicePagesTest, CreatePageNeedsACompanyAndAnActiveClient) {
  EXPECT_THAT(client_->get("/invoices/add/").body, HasSubstr("Vispirms aizpildi uzņēmuma datus"));
  auto company = make_company();
  auto client = make_client(company.id, "Neaktīvs");
  client.is_active = false;
  clients::save_client(client);
  EXPECT_THAT(client_->get("/invoices/add/").body, HasSubstr("Vispirms pievieno klientu"));
}

TEST_F(InvoicePagesTest, CreatingAFinalInvoiceThroughTheFormset) {
  set_today("2025-03-15");
  auto company = make_company();
  auto client = make_client(company.id, "SIA Ābols");
  const std::string form = client_->get("/invoices/add/?template=modern_blue").body;
  EXPECT_THAT(form, HasSubstr("lines-TOTAL_FORMS"));
  // The row the page script copies names its fields by the placeholder.
  EXPECT_THAT(form, HasSubstr("data-prefix=\"lines-__prefix__\""));

  Invoice first =
      create(client.id,
             {{{"Darbs", "2,5", "gab", "3,33", "21"}, {"Krēsls", "1", "gab.", "1 234,5", "21"}}});
  EXPECT_EQ(first.invoice_number, "REK-250315/1");
  EXPECT_EQ(first.status, "draft");
  auto lines = lines_of(first.id);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].line_subtotal.to_string(), "8.33");
  EXPECT_EQ(lines[0].line_vat.to_string(), "1.75");
  EXPECT_EQ(lines[0].line_total.to_string(), "10.08");
  EXPECT_EQ(lines[1].unit_price.to_string(), "1234.50");
  EXPECT_EQ(first.total, lines[0].line_total + lines[1].line_total);
  EXPECT_THAT(flashes(), HasSubstr("Rēķins saglabāts. "));

  Invoice second = create(client.id, {{{"Darbs", "1", "h", "10", "21"}}});
  EXPECT_EQ(second.invoice_number, "REK-250315/2");

  framework::Response refused = client_->post(
      "/invoices/add/", invoice_post(client.id, {{{"Darbs", "1", "h", "12,345", "21"}}}));
  EXPECT_EQ(refused.status, 200);
  EXPECT_EQ(invoice_model().count(), 2u);
}

TEST_F(InvoicePagesTest, ListSearchFiltersAndDueSoon) {
  set_today("2025-03-15");
  auto company = make_company();
  auto abols = make_client(company.id, "SIA Ābols");
  auto other = make_client(company.id, "SIA Bumbieris");
  Invoice a = create(abols.id, {{{"Darbs", "1", "h", "100", "21"}}}, "2025-03-15", "2025-03-18");
  Invoice b = create(other.id, {{{"Darbs", "1", "h", "50", "21"}}}, "2025-03-10", "2025-03-19");
  const auto list = [&](const std::string& query) {
    return client_->get("/invoices/?" + query).body;
  };
  const std::string ra = "data-invoice-id=\"" + std::to_string(a.id) + "\"";
  const std::string rb = "data-invoice-id=\"" + std::to_string(b.id) + "\"";

  EXPECT_THAT(list("q=15.03.2025"), AllOf(HasSubstr(ra), Not(HasSubstr(rb))));
  EXPECT_THAT(list("q=2025-03-19"), AllOf(HasSubstr(rb), Not(HasSubstr(ra))));
  EXPECT_THAT(list("q=121%2C00"), AllOf(HasSubstr(ra), Not(HasSubstr(rb))));
  EXPECT_THAT(list("q=%C4%80BOLS"), AllOf(HasSubstr(ra), Not(HasSubstr(rb))));  // "ĀBOLS"
  EXPECT_THAT(list("q=inf"), AllOf(Not(HasSubstr(ra)), Not(HasSubstr(rb))));
  // Due in 3 days is due soon, in 4 days not.
  EXPECT_THAT(list("status=due_soon"), AllOf(HasSubstr(ra), Not(HasSubstr(rb))));
  EXPECT_THAT(list("q=tuvojas"), AllOf(HasSubstr(ra), Not(HasSubstr(rb))));
  EXPECT_THAT(list("q=Termi%C5%86%C5%A1"), HasSubstr("Termiņš tuvojas"));
  EXPECT_THAT(list("year=2025&month=3"), AllOf(HasSubstr(ra), HasSubstr(rb)));
  EXPECT_THAT(list("year=2025&month=2"), Not(HasSubstr(ra)));
  EXPECT_THAT(list("type=proforma"), AllOf(Not(HasSubstr(ra)), HasSubstr("type=avansa-rekini")));
  // Status links keep the search, type and month; type links keep the status.
  const std::string filtered = list("q=x&type=invoice&year=2025&month=3&status=draft");
  EXPECT_THAT(filtered,
              HasSubstr("?q=x&amp;type=invoice&amp;year=2025&amp;month=3&amp;status=paid"));
  EXPECT_THAT(filtered,
              HasSubstr("?q=x&amp;year=2025&amp;month=3&amp;status=draft&amp;type=credit"));
  EXPECT_THAT(list("year=2025"), Not(HasSubstr("year=2025&amp;")));
}

TEST_F(InvoicePagesTest, PageLinksCarryTheFiltersOnlyWhenThereAreAny) {
  auto company = make_company();
  auto client = make_client(company.id, "SIA Ābols");
  for (int i = 1; i <= 26; ++i) {
    Invoice invoice;
    invoice.company_profile = company.id;
    invoice.client = client.id;
    invoice.invoice_number = "REK-250315/" + std::to_string(i);
    invoice.document_type = std::string(DOCUMENT_TYPE_INVOICE);
    invoice.issue_date = std::chrono::year(2025) / 3 / 15;
    invoice.status = "sent";
    invoice_model().insert(invoice);
  }
  const struct {
    const char* url;
    const char* link;
  } cases[] = {{"/invoices/", "href=\"?page=2\""},
               {"/invoices/?q=sia", "href=\"?q=sia&amp;page=2\""},
               {"/invoices/?page=2", "href=\"?page=1\""},
               {"/kreditrekini/select/", "href=\"?page=2\""},
               {"/kreditrekini/select/?q=sia&page=1", "href=\"?q=sia&amp;page=2\""}};
  for (const auto& c : cases) {
    const std::string body = client_->get(c.url).body;
    EXPECT_THAT(body, HasSubstr(c.link)) << c.url;
    EXPECT_EQ(body.find("?&amp;"), std::string::npos) << c.url;
  }
}

TEST_F(InvoicePagesTest, LayoutChoiceLinksToTheCreatePages) {
  EXPECT_THAT(client_->get("/invoices/template-select/?type=advance").body,
              AllOf(HasSubstr("/avansa-rekini/add/?template=classic_latvian"),
                    HasSubstr("Avansa rēķina noformējuma izvēle")));
  EXPECT_THAT(client_->get("/invoices/template-select/").body,
              HasSubstr("/invoices/add/?template=classic_latvian"));
}

class CreditPagesTest : public InvoicePagesTest {
 protected:
  void SetUp() override {
    InvoicePagesTest::SetUp();
    set_today("2025-03-15");
    company_ = make_company();
    client_record_ = make_client(company_.id, "SIA Ābols");
    original_ =
        create(client_record_.id,
               {{{"Krēsls", "3", "gab.", "10", "21"}, {"Galds", "1", "gab.", "63,70", "21"}}});
    original_.status = "sent";
    invoice_model().update(original_, {"status"});
    lines_ = lines_of(original_.id);
  }
  QueryDict credit_post(const char* return_first, const char* return_second = "0") {
    return {{"credit_reason", "return"},
            {"issue_date", "2025-03-16"},
            {"due_date", "2030-01-01"},
            {"lines-TOTAL_FORMS", "2"},
            {"lines-INITIAL_FORMS", "0"},
            {"lines-0-original_line", std::to_string(lines_[0].id)},
            {"lines-0-credit_correction_type", "quantity"},
            {"lines-0-credit_return_quantity", return_first},
            {"lines-1-original_line", std::to_string(lines_[1].id)},
            {"lines-1-credit_correction_type", "quantity"},
            {"lines-1-credit_return_quantity", return_second}};
  }
  std::string credit_url() { return "/kreditrekini/add/" + std::to_string(original_.id) + "/"; }

  companies::CompanyProfile company_;
  clients::Client client_record_;
  Invoice original_;
  std::vector<InvoiceLine> lines_;
};

TEST_F(CreditPagesTest, CreditLimitsAndTheOriginalsStatus) {
  // 3 x 10 + 63.70 at 21 %: 36.30 + 77.08 = 113.38.
  EXPECT_EQ(original_.total.to_string(), "113.38");
  EXPECT_THAT(client_->get(credit_url()).body, HasSubstr("Oriģināls: 3 gab. × 10.00"));
  EXPECT_THAT(client_->post(credit_url(), credit_post("0")).body,
              HasSubstr("Norādi vismaz vienu kreditējamu rindu."));

  ASSERT_EQ(client_->post(credit_url(), credit_post("2")).status, 302);
  Invoice credit =
      invoice_model().list(framework::Query().where("document_type", "credit")).front();
  EXPECT_EQ(credit.total.to_string(), "24.20");
  EXPECT_EQ(credit.status, "prepared");
  EXPECT_EQ(credit.due_date, original_.due_date);
  EXPECT_EQ(credit.invoice_number, "KRE-250315/1-1");
  EXPECT_EQ(invoice_model().get(original_.id)->status, "partially_credited");

  // The same line again beyond what is left of it.
  framework::Response again = client_->post(credit_url(), credit_post("2"));
  EXPECT_EQ(again.status, 200);
  EXPECT_THAT(again.body, HasSubstr("nekreditēto daudzumu 1 gab.<"));

  // Everything that is left credits the original fully.
  ASSERT_EQ(client_->post(credit_url(), credit_post("1", "1")).status, 302);
  EXPECT_EQ(invoice_model().get(original_.id)->status, "credited");
  framework::Response closed = client_->get(credit_url());
  EXPECT_EQ(closed.status, 302);
}

TEST_F(CreditPagesTest, ARefusedCreditShowsTheOriginalRowsAgain) {
  const auto names = [](const std::string& body) {
    std::vector<std::string> found;
    const std::string open = "<div class=\"fw-semibold\">";
    for (auto at = body.find(open); at != std::string::npos; at = body.find(open, at + 1))
      found.push_back(body.substr(at + open.size(), body.find("</div>", at) - at - open.size()));
    return found;
  };
  const std::vector<std::string> first = names(client_->get(credit_url()).body);
  EXPECT_THAT(first, ::testing::ElementsAre("Krēsls", "Galds"));

  // The page posts no line texts; a posted one is not taken either.
  QueryDict post = credit_post("abc");
  post.set("lines-1-description", "Cits teksts");
  framework::Response refused = client_->post(credit_url(), post);
  EXPECT_EQ(refused.status, 200);
  EXPECT_THAT(refused.body, HasSubstr("<div>Ievadiet skaitli.</div>"));
  EXPECT_EQ(names(refused.body), first);
  EXPECT_EQ(refused.body.find("Cits teksts"), std::string::npos);
}

TEST_F(CreditPagesTest, DiscountBeyondTheRemainingCreditIsRefused) {
  ASSERT_EQ(client_->post(credit_url(), credit_post("3", "0")).status, 302);  // 36.30
  QueryDict discount = credit_post("0");
  discount.set("lines-1-credit_correction_type", "price");
  discount.set("lines-1-credit_discount_percent", "100");
  discount.set("lines-0-credit_correction_type", "price");
  discount.set("lines-0-credit_discount_percent", "100");  // 36.30 + 77.08 > 77.08
  framework::Response refused = client_->post(credit_url(), discount);
  EXPECT_EQ(refused.status, 200);
  EXPECT_THAT(refused.body, HasSubstr("Kredītrēķina summa nedrīkst pārsniegt atlikušo kreditējamo "
                                      "summu 77.08 EUR."));
}

TEST_F(CreditPagesTest, EditingACreditInvoiceLeavesItselfOutOfTheLimit) {
  ASSERT_EQ(client_->post(credit_url(), credit_post("3", "1")).status, 302);
  Invoice credit =
      invoice_model().list(framework::Query().where("document_type", "credit")).front();
  auto credit_lines = lines_of(credit.id);
  ASSERT_EQ(credit_lines.size(), 2u);
  QueryDict edit{{"credit_reason", "return"},
                 {"issue_date", "2025-03-16"},
                 {"lines-TOTAL_FORMS", "2"},
                 {"lines-INITIAL_FORMS", "2"}};
  for (int i = 0; i < 2; ++i) {
    const std::string p = "lines-" + std::to_string(i) + "-";
    edit.set(p + "id", std::to_string(credit_lines[i].id));
    edit.set(p + "original_line", std::to_string(lines_[i].id));
    edit.set(p + "credit_correction_type", "quantity");
    edit.set(p + "credit_return_quantity", i == 0 ? "2" : "1");
  }
  framework::Response saved =
      client_->post("/invoices/" + std::to_string(credit.id) + "/edit/", edit);
  ASSERT_EQ(saved.status, 302) << saved.body;
  EXPECT_EQ(invoice_model().get(credit.id)->total.to_string(), "101.28");
  EXPECT_EQ(invoice_model().get(original_.id)->status, "partially_credited");
}

TEST_F(InvoicePagesTest, EditingReplacesLinesAndStatusFollowsNext) {
  set_today("2025-03-15");
  auto company = make_company();
  auto client = make_client(company.id, "SIA Ābols");
  Invoice invoice = create(client.id, {{{"Darbs", "1", "h", "10", "21"}}});
  auto line = lines_of(invoice.id).front();
  // The edit form shows the unit by its name; its code travels hidden.
  const std::string form = client_->get("/invoices/" + std::to_string(invoice.id) + "/edit/").body;
  const auto code_at = form.find("name=\"lines-0-unit_code\"");
  ASSERT_NE(code_at, std::string::npos);
  const auto input_at = form.rfind("<input", code_at);
  EXPECT_THAT(form.substr(input_at, code_at - input_at), HasSubstr("type=\"hidden\""));
  QueryDict edit = invoice_post(client.id, {{{"Darbs", "2", "h", "10", "21"}}});
  edit.set("lines-INITIAL_FORMS", "1");
  edit.set("lines-0-id", std::to_string(line.id));
  edit.set("save_action", "save_back");
  framework::Response saved =
      client_->post("/invoices/" + std::to_string(invoice.id) + "/edit/", edit);
  ASSERT_EQ(saved.status, 302) << saved.body;
  EXPECT_EQ(saved.header("Location"), "/invoices/");
  EXPECT_EQ(invoice_model().get(invoice.id)->total.to_string(), "24.20");
  EXPECT_EQ(lines_of(invoice.id).size(), 1u);

  const std::string status_url = "/invoices/" + std::to_string(invoice.id) + "/status/";
  const std::string detail = "/invoices/" + std::to_string(invoice.id) + "/";
  EXPECT_EQ(
      client_->post(status_url, {{"status", "cancelled"}, {"next", detail}}).header("Location"),
      detail);
  EXPECT_EQ(invoice_model().get(invoice.id)->status, "cancelled");
  EXPECT_EQ(client_->post(status_url, {{"status", "cancelled"}, {"next", "//evil.example/"}})
                .header("Location"),
            "/invoices/");
  EXPECT_EQ(client_->get(status_url).header("Location"), "/invoices/");
  EXPECT_THAT(client_->get(detail).body, HasSubstr("Rēķina detaļas"));
}

}  // namespace
}  // namespace tarvelo::invoices
