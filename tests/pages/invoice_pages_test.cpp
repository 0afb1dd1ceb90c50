// The invoice pages through the whole middleware chain: creating with the
// line formset, the list's filters and search, the credit page with its
// limits, editing, the status change and the detail page.
#include <gmock/gmock.h>

#include <algorithm>
#include <random>

#include "clients/client.h"
#include "db/database.h"
#include "db/statement_trace.h"
#include "framework/templates.h"
#include "invoices/invoice.h"
#include "invoices/invoice_line.h"
#include "invoices/lifecycle/credit_order.h"
#include "invoices/lifecycle/document_service.h"
#include "invoices/lifecycle/invoice_service.h"
#include "invoices/lifecycle/invoice_validators.h"
#include "invoices/lifecycle/issued_documents.h"
#include "invoices/pages/invoice_form.h"
#include "master_data_page_test.h"
#include "products/product_service.h"
#include "services/reports/financial_report_data.h"
#include "support/clock.h"

namespace tarvelo::invoices {
namespace {
using namespace tarvelo::testing;
using framework::QueryDict;
using support::Decimal;
using ::testing::StartsWith;

// Fixture for the invoice page tests. Each test starts logged in, and its helpers make clients and
// invoices through the same page posts a user sends, so numbers, totals and status come from the
// server's own save path rather than from rows written by hand.
class InvoicePagesTest : public MasterDataPageTest {
 protected:
  void SetUp() override {
    MasterDataPageTest::SetUp();
    // Logging in before any request gives every later client_->get and client_->post a session, so
    // the pages render their invoice content and not a login answer.
    log_in();
  }
  void TearDown() override {
    // The clock installed by set_today is shared by the whole process; resetting it before the
    // base teardown keeps a pinned date from reaching later tests.
    support::reset_clock();
    MasterDataPageTest::TearDown();
  }
  // Pins today to the given ISO date at 10:00, so due-soon windows, invoice numbers and default
  // dates repeat from run to run. The parsed date is dereferenced without a check, so callers must
  // pass a valid YYYY-MM-DD text.
  void set_today(const char* iso) {
    auto date = support::parse_iso_date(iso);
    support::set_clock_for_tests(std::make_shared<support::FixedClock>(
        std::chrono::sys_days(*date) + std::chrono::hours(10)));
  }
  // Saves an active client of `company`. The counter makes each registration number distinct
  // within a test: the first call gives "40001", the second "40002".
  clients::Client make_client(std::int64_t company, const std::string& name) {
    clients::Client c;
    c.company_profile = company;
    c.name = name;
    c.registration_number = "4000" + std::to_string(++clients_);
    clients::save_client(c);
    return c;
  }
  // Posts the create form with `lines` and returns the newest invoice by id. Each row holds
  // description, quantity, unit, price and VAT option. A non-302 answer is recorded as a failure
  // with the page body, but the newest stored row is still returned.
  Invoice create(std::int64_t client, std::vector<std::array<std::string, 5>> lines,
                 const char* issue = "2025-03-15", const char* due = "2025-03-29") {
    framework::Response saved =
        client_->post("/invoices/add/", invoice_post(client, lines, issue, due));
    EXPECT_EQ(saved.status, 302) << saved.body;
    // Ordering by descending id with a limit of one picks the row this post wrote, provided
    // nothing else inserted an invoice after it.
    return invoice_model().list(framework::Query().order_by({"-id"}).limit(1)).front();
  }
  // Save and status posts answer with a redirect and no body, so their flash messages are read
  // from the next page fetched; this fetches a plain page only for that text.
  std::string flashes() { return client_->get("/terms/").body; }

  // Counter behind make_client's registration numbers. It belongs to the fixture instance, so
  // every test starts again from zero.
  int clients_ = 0;
};

// With no company profile the create page asks for the company data first; once a company exists
// but its only client is inactive, the page asks for a client, so an inactive client does not
// count as one.
TEST_F(InvoicePagesTest, CreatePageNeedsACompanyAndAnActiveClient) {
  EXPECT_THAT(client_->get("/invoices/add/").body, HasSubstr("Vispirms aizpildi uzņēmuma datus"));
  auto company = make_company();
  auto client = make_client(company.id, "Neaktīvs");
  // Saving the same client again with is_active false turns the one client of the company
  // inactive.
  client.is_active = false;
  clients::save_client(client);
  EXPECT_THAT(client_->get("/invoices/add/").body, HasSubstr("Vispirms pievieno klientu"));
}

// Creates two invoices on one day through the formset, checks the rounding of lines and of the
// rate's VAT, and shows that a price with too many decimals is refused.
TEST_F(InvoicePagesTest, CreatingAFinalInvoiceThroughTheFormset) {
  set_today("2025-03-15");
  auto company = make_company();
  auto client = make_client(company.id, "SIA Ābols");
  // The template query only chooses a layout; the page must still carry the formset's management
  // field for the line rows.
  const std::string form = client_->get("/invoices/add/?template=modern_blue").body;
  EXPECT_THAT(form, HasSubstr("lines-TOTAL_FORMS"));
  // The row the page script copies names its fields by the placeholder.
  EXPECT_THAT(form, HasSubstr("data-prefix=\"lines-__prefix__\""));

  // The first line is 2,5 × 3,33 = 8,325, rounded to 8,33 net; 21 % of 8,33 is 1,7493, so 1,75 VAT
  // and 10,08 total. The second price "1 234,5" is typed with a space for thousands and a comma
  // for decimals and is stored as 1234.50.
  Invoice first =
      create(client.id,
             {{{"Darbs", "2,5", "gab", "3,33", "21"}, {"Krēsls", "1", "gab.", "1 234,5", "21"}}});
  // The number is built from the issue date 2025-03-15 with a day sequence of 1; the second
  // invoice of the same day below gets /2.
  EXPECT_EQ(first.invoice_number, "REK-250315/1");
  EXPECT_EQ(first.status, "draft");
  auto lines = lines_of(first.id);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].line_subtotal.to_string(), "8.33");
  EXPECT_EQ(lines[0].line_vat.to_string(), "1.75");
  EXPECT_EQ(lines[0].line_total.to_string(), "10.08");
  EXPECT_EQ(lines[1].unit_price.to_string(), "1234.50");
  // The rate's VAT is taken from its taxable amount (1 242,83 x 21 % =
  // 260,99), not summed from the lines' rounded 1,75 + 259,25.
  EXPECT_EQ(first.vat_total.to_string(), "260.99");
  // 8,33 + 1 234,50 = 1 242,83 net, plus the rate's 260,99 VAT, gives 1 503,82.
  EXPECT_EQ(first.total.to_string(), "1503.82");
  // The save answers with a redirect, so the confirmation shows on the next page fetched.
  EXPECT_THAT(flashes(), HasSubstr("Rēķins saglabāts. "));

  Invoice second = create(client.id, {{{"Darbs", "1", "h", "10", "21"}}});
  EXPECT_EQ(second.invoice_number, "REK-250315/2");

  // A price with three decimals is refused: the form comes back with 200 and its errors instead of
  // a redirect, and no third invoice is stored.
  framework::Response refused = client_->post(
      "/invoices/add/", invoice_post(client.id, {{{"Darbs", "1", "h", "12,345", "21"}}}));
  EXPECT_EQ(refused.status, 200);
  EXPECT_EQ(invoice_model().count(), 2u);
}

// A save reads only its own client; a refused post shows every offered
// client again, and a client of another company or an inactive one is not
// taken.
TEST_F(InvoicePagesTest, ARefusedPostOffersEveryClientAgain) {
  // One valid client, one more active client whose name must show on every refused form, one
  // inactive client and one client of a second company.
  set_today("2025-03-15");
  auto company = make_company();
  auto client = make_client(company.id, "SIA Ābols");
  make_client(company.id, "SIA Bumbieris");
  auto inactive = make_client(company.id, "SIA Neaktīvs");
  inactive.is_active = false;
  clients::save_client(inactive);
  // The second company's client checks that the form neither offers nor takes a client across
  // companies.
  auto other = make_client(make_company("SIA Cits").id, "SIA Citur");

  // A refused post for a price error re-renders the form, which must list the company's other
  // active client again and not only the posted one.
  const framework::Response refused = client_->post(
      "/invoices/add/", invoice_post(client.id, {{{"Darbs", "1", "h", "12,345", "21"}}}));
  EXPECT_EQ(refused.status, 200);
  EXPECT_THAT(refused.body, HasSubstr("SIA Bumbieris"));
  // Each id is refused: the inactive client, the other company's client, and 0 for no client at
  // all. Every answer re-renders the form with the company's active clients and without the other
  // company's client.
  for (std::int64_t id : {inactive.id, other.id, std::int64_t{0}}) {
    const framework::Response r =
        client_->post("/invoices/add/", invoice_post(id, {{{"Darbs", "1", "h", "10", "21"}}}));
    EXPECT_EQ(r.status, 200) << id;
    EXPECT_THAT(r.body, HasSubstr("SIA Bumbieris")) << id;
    EXPECT_THAT(r.body, Not(HasSubstr("SIA Citur"))) << id;
  }
  // None of the four refused posts wrote an invoice row.
  EXPECT_EQ(invoice_model().count(), 0u);
  // The same kind of post with the valid client saves, so the earlier refusals came from the
  // client alone.
  create(client.id, {{{"Darbs", "1", "h", "10", "21"}}});
  EXPECT_EQ(invoice_model().count(), 1u);
}

// One create through the page writes its invoice row once, with its totals
// and status, and reads its client and its company once each.
TEST_F(InvoicePagesTest, ACreateWritesItsRowOnceAndReadsEachPartyOnce) {
  // Traces the statements of one create post to count its writes to the invoice table and its
  // reads of the client and company tables.
  set_today("2025-03-15");
  auto company = make_company();
  auto client = make_client(company.id, "SIA Ābols");
  const QueryDict post = invoice_post(
      client.id, {{{"Darbs", "2,5", "h", "3,33", "21"}, {"Krēsls", "1", "gab.", "10", "21"}}});
  // The trace records statements run on the shared connection from here on, so it sees only the
  // single post below.
  db::StatementTrace trace(db::connection());
  const framework::Response saved = client_->post("/invoices/add/", post);
  ASSERT_EQ(saved.status, 302) << saved.body;
  // The printed statement list is attached to each failed count to show what actually ran.
  const std::string run = ::testing::PrintToString(trace.statements());
  // The patterns allow optional quotes around the table name. One INSERT and no UPDATE of the
  // invoice table means the totals and status go in with the insert itself.
  EXPECT_EQ(trace.count_matching(R"(^\s*INSERT\s+INTO\s+"?invoices_invoice"?[\s(])"), 1u) << run;
  EXPECT_EQ(trace.count_matching(R"(^\s*UPDATE\s+"?invoices_invoice"?\s)"), 0u) << run;
  // The word boundary and the trailing whitespace-or-end keep a longer table name from matching,
  // so exactly one read of the client table and one of the company table are counted.
  EXPECT_EQ(trace.count_matching(R"(\bFROM\s+"?clients_client"?(\s|$))"), 1u) << run;
  EXPECT_EQ(trace.count_matching(R"(\bFROM\s+"?companies_companyprofile"?(\s|$))"), 1u) << run;
  // The one row holds what the old three writes did.
  const Invoice stored = invoice_model().list(framework::Query().limit(1)).front();
  // 2,5 × 3,33 = 8,33 and 1 × 10 = 10,00 make 18,33 net; 21 % of that is 3,8493, so 3,85 VAT and
  // 22,18 total.
  EXPECT_EQ(stored.total.to_string(), "22.18");
  EXPECT_EQ(stored.status, "draft");
}

// Checks the list's free search over dates, amounts, names and status labels, the due-soon filter,
// the month and type filters, and how filter links carry one another.
TEST_F(InvoicePagesTest, ListSearchFiltersAndDueSoon) {
  set_today("2025-03-15");
  auto company = make_company();
  auto abols = make_client(company.id, "SIA Ābols");
  auto other = make_client(company.id, "SIA Bumbieris");
  // The first invoice is issued 15.03 and due 18.03 with 121,00 total; the second is issued 10.03,
  // due 19.03, with 60,50 total.
  Invoice a = create(abols.id, {{{"Darbs", "1", "h", "100", "21"}}}, "2025-03-15", "2025-03-18");
  Invoice b = create(other.id, {{{"Darbs", "1", "h", "50", "21"}}}, "2025-03-10", "2025-03-19");
  // Issued: a draft is never due soon or late.
  db::connection().execute("UPDATE invoices_invoice SET status = 'sent'");
  // Returns the list page body for a query string the caller has already URL-encoded.
  const auto list = [&](const std::string& query) {
    return client_->get("/invoices/?" + query).body;
  };
  // Row markers that tell on the list page which invoice is shown.
  const std::string ra = "data-invoice-id=\"" + std::to_string(a.id) + "\"";
  const std::string rb = "data-invoice-id=\"" + std::to_string(b.id) + "\"";

  // A date typed as day.month.year matches the issue date; only the first invoice was issued on
  // 15.03.
  EXPECT_THAT(list("q=15.03.2025"), AllOf(HasSubstr(ra), Not(HasSubstr(rb))));
  // An ISO date matches the second invoice's due date of 19.03.
  EXPECT_THAT(list("q=2025-03-19"), AllOf(HasSubstr(rb), Not(HasSubstr(ra))));
  // "121,00" matches the first invoice's total written with a decimal comma.
  EXPECT_THAT(list("q=121%2C00"), AllOf(HasSubstr(ra), Not(HasSubstr(rb))));
  EXPECT_THAT(list("q=%C4%80BOLS"), AllOf(HasSubstr(ra), Not(HasSubstr(rb))));  // "ĀBOLS"
  // A term that matches no client, date, amount or label shows neither row.
  EXPECT_THAT(list("q=inf"), AllOf(Not(HasSubstr(ra)), Not(HasSubstr(rb))));
  // Due in 3 days is due soon, in 4 days not.
  EXPECT_THAT(list("status=due_soon"), AllOf(HasSubstr(ra), Not(HasSubstr(rb))));
  // Searching a word of the due-soon label finds the invoice that carries that label.
  EXPECT_THAT(list("q=tuvojas"), AllOf(HasSubstr(ra), Not(HasSubstr(rb))));
  // The label itself is shown on the page found by searching it.
  EXPECT_THAT(list("q=Termi%C5%86%C5%A1"), HasSubstr("Termiņš tuvojas"));
  // The month filter works by issue date: both invoices fall in March 2025, neither in February.
  EXPECT_THAT(list("year=2025&month=3"), AllOf(HasSubstr(ra), HasSubstr(rb)));
  EXPECT_THAT(list("year=2025&month=2"), Not(HasSubstr(ra)));
  // The advance filter hides the plain invoices, and the page links to the advance-invoice
  // section.
  EXPECT_THAT(list("type=proforma"), AllOf(Not(HasSubstr(ra)), HasSubstr("type=avansa-rekini")));
  // Status links keep the search, type and month; type links keep the status.
  const std::string filtered = list("q=x&type=invoice&year=2025&month=3&status=draft");
  // The paid link keeps the search, type, year and month in that order and replaces only the
  // status.
  EXPECT_THAT(filtered,
              HasSubstr("?q=x&amp;type=invoice&amp;year=2025&amp;month=3&amp;status=paid"));
  // The credit type link keeps the search, year, month and status, with the type moved to the end.
  EXPECT_THAT(filtered,
              HasSubstr("?q=x&amp;year=2025&amp;month=3&amp;status=draft&amp;type=credit"));
  // A year alone produces links with no separator dangling after it.
  EXPECT_THAT(list("year=2025"), Not(HasSubstr("year=2025&amp;")));
}

// Inserts 26 sent invoices straight into the model, enough for a second page on both the invoice
// list and the credit selection list, then checks each page link.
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
  // Each case pairs a list URL with the page link it must contain: the search stays before the
  // page number, and with no filters the link holds only the page.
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
    // "?&amp;" would mean an empty parameter before the first joined one, so no link may contain
    // it.
    EXPECT_EQ(body.find("?&amp;"), std::string::npos) << c.url;
  }
}

// The advance type points the layout cards to the advance create path with the default layout; no
// type points them to the plain invoice create path.
TEST_F(InvoicePagesTest, LayoutChoiceLinksToTheCreatePages) {
  EXPECT_THAT(client_->get("/invoices/template-select/?type=advance").body,
              AllOf(HasSubstr("/avansa-rekini/add/?template=classic_latvian"),
                    HasSubstr("Avansa rēķina noformējuma izvēle")));
  EXPECT_THAT(client_->get("/invoices/template-select/").body,
              HasSubstr("/invoices/add/?template=classic_latvian"));
}

// The layout step opens on the layout used last for plain invoices, falls back to the default
// before anything is saved, and keeps the advance invoices' choice apart.
TEST_F(InvoicePagesTest, LayoutStepStartsOnTheLastUsedLayoutAndEveryCardChoosesIt) {
  set_today("2025-03-15");
  // Extracts the data-template-continue value from the layout page, or an empty string when the
  // attribute is missing.
  const auto continue_to = [&](const std::string& query) {
    const std::string body = client_->get("/invoices/template-select/" + query).body;
    const std::string open = "data-template-continue=\"";
    const auto at = body.find(open);
    return at == std::string::npos
               ? std::string()
               : body.substr(at + open.size(), body.find('"', at + open.size()) - at - open.size());
  };
  EXPECT_EQ(continue_to(""), "classic_latvian");  // nothing used yet: the default

  auto company = make_company();
  auto client = make_client(company.id, "SIA Ābols");
  // Saving an invoice through the create path with a layout query records that layout as the last
  // one used.
  ASSERT_EQ(client_
                ->post("/invoices/add/?template=elegant_serif",
                       invoice_post(client.id, {{{"Darbs", "1", "h", "10", "21"}}}))
                .status,
            302);
  // Fetched once, both for the continue link's href and for counting the cards below.
  const std::string page = client_->get("/invoices/template-select/").body;
  EXPECT_EQ(continue_to(""), "elegant_serif");
  EXPECT_THAT(page,
              HasSubstr("href=\"/invoices/add/?template=elegant_serif\" id=\"template-continue\""));
  // Advance invoices remember their own layout.
  EXPECT_EQ(continue_to("?type=advance"), "classic_latvian");
  // Each card's choice covers the whole card, its preview included.
  std::size_t cards = 0;
  // For each card marker a stretched-link must appear somewhere before it on the page; the loop
  // counts the cards as it goes.
  for (auto at = page.find("data-template-id="); at != std::string::npos;
       at = page.find("data-template-id=", at + 1), ++cards)
    EXPECT_NE(page.rfind("stretched-link", at), std::string::npos);
  // Ten layout cards are expected on the page.
  EXPECT_EQ(cards, 10u);
  // The form keeps the layout's name in view.
  EXPECT_THAT(client_->get("/invoices/add/?template=elegant_serif").body,
              HasSubstr("PDF noformējums: <strong>Elegant Serif</strong> · <a "
                        "href=\"/invoices/template-select/\">Mainīt</a>"));
  // The advance create page's change link returns to the layout step with the advance type in its
  // query.
  EXPECT_THAT(client_->get("/avansa-rekini/add/").body,
              HasSubstr("href=\"/invoices/template-select/?type=avansa-rekini\">Mainīt</a>"));
}

// Checks the order of the create form's parts: client and dates first, then the lines, then the
// folded references and the bank account.
TEST_F(InvoicePagesTest, TheFormPutsTheLinesBeforeTheFoldedReferences) {
  set_today("2025-03-15");
  auto company = make_company();
  make_client(company.id, "SIA Ābols");
  const std::string form = client_->get("/invoices/add/").body;
  // Offsets of the lines table and of the folded references block, used for the order checks
  // below.
  const auto lines = form.find("id=\"invoice-lines\"");
  const auto references =
      form.find("<details class=\"card shadow-sm mb-3\" id=\"invoice-references\">");
  ASSERT_NE(lines, std::string::npos);
  ASSERT_NE(references, std::string::npos);  // folded: no "open"
  // The client select and the issue date both come before the lines table.
  EXPECT_LT(form.find("name=\"client\""), lines);
  EXPECT_LT(form.find("name=\"issue_date\""), lines);
  EXPECT_LT(lines, references);
  EXPECT_LT(lines, form.find("name=\"bank_account\""));
  // The number preview is fetched for the plain invoice type from the URL the form carries.
  EXPECT_THAT(form,
              HasSubstr("data-number-preview-url=\"/invoices/number-preview/?type=invoice\""));
  // The line columns are headed by the line fields' own labels.
  const std::string heads = form.substr(lines, form.find("</thead>", lines) - lines);
  for (const char* label : {"Produkts / Pakalpojums", "Nosaukums", "Mērvienības kods"})
    EXPECT_THAT(heads, HasSubstr(label));

  // A refused post with a reference typed shows the references unfolded.
  QueryDict post = invoice_post(0, {{{"Darbs", "1", "h", "10", "21"}}});
  post.set("einvoice_metadata-order_reference", "PO-7");
  EXPECT_THAT(client_->post("/invoices/add/", post).body,
              HasSubstr("id=\"invoice-references\" open>"));
}

// The number preview answers the number the next document of a given type and issue date would
// get, and refuses bad dates with the same text the create form shows.
TEST_F(InvoicePagesTest, TheNumberPreviewFollowsTheIssueDate) {
  set_today("2025-03-15");
  auto company = make_company();
  auto client = make_client(company.id, "SIA Ābols");
  // One invoice already dated 2025-03-20, so that day's next number in the preview is /2.
  create(client.id, {{{"Darbs", "1", "h", "10", "21"}}}, "2025-03-20", "2025-04-03");
  // The message for a year outside 1900 to 9998.
  const char* const kYears = "Ievadiet datumu no 1900. līdz 9998. gadam.";
  // Each case holds the query, the expected status, the invoice number the JSON must hold (empty
  // when refused) and the error text, if any.
  const struct {
    const char* query;
    int status;
    const char* number;
    const char* error;  // the create form's message for the same date
  } cases[] = {
      {"?type=invoice&issue_date=2025-03-20", 200, "REK-250320/2", nullptr},
      {"?type=invoice&issue_date=2025-03-21", 200, "REK-250321/1", nullptr},
      {"?type=proforma&issue_date=2025-03-20", 200, "PRO-250320/2", nullptr},  // one day sequence
      {"?type=invoice&issue_date=20.03.2025", 400, "", "Ievadiet derīgu datumu."},
      {"?type=invoice", 400, "", "Šis lauks ir obligāts."},
      {"?type=invoice&issue_date=0000-01-01", 400, "", kYears},
      {"?type=invoice&issue_date=9999-12-31", 400, "", kYears},
  };
  // Each answer is JSON; refused ones still carry an invoice_number key, with an empty value.
  for (const auto& c : cases) {
    framework::Response answer = client_->get(std::string("/invoices/number-preview/") + c.query);
    EXPECT_EQ(answer.status, c.status) << c.query;
    EXPECT_THAT(answer.body, HasSubstr(std::string("\"invoice_number\":\"") + c.number + "\""))
        << c.query;
    // Only the refused cases go on to compare the create form's message.
    if (!c.error) continue;
    EXPECT_THAT(answer.body, HasSubstr(std::string("\"error\":\"") + c.error + "\"")) << c.query;
    // The form refuses the same date with the same words.
    const std::string issue =
        framework::QueryDict::parse(std::string(c.query).substr(1)).value("issue_date");
    EXPECT_THAT(client_
                    ->post("/invoices/add/",
                           invoice_post(client.id, {{{"Darbs", "1", "h", "10", "21"}}}, issue))
                    .body,
                HasSubstr(c.error))
        << c.query;
  }
}

// Fixture for the credit pages: a sent invoice of 3 × 10,00 and 1 × 63,70 at 21 %, 113,38 in all,
// dated today 2025-03-15, with its stored lines, which credit posts name by id.
class CreditPagesTest : public InvoicePagesTest {
 protected:
  // The error texts of a page that refused a post, for a failure message.
  static std::string form_errors(const std::string& body) {
    // Collects 240 characters from each error marker on a refused page. It serves only as a
    // failure message, so markers inside longer text are taken too.
    std::string out;
    for (const char* mark : {"invalid-feedback", "alert-danger", "errorlist"})
      for (std::size_t at = body.find(mark); at != std::string::npos; at = body.find(mark, at + 1))
        out += body.substr(at, 240) + "\n";
    return out;
  }
  void SetUp() override {
    InvoicePagesTest::SetUp();
    // The clock is set before the original is created, so its number and dates use 2025-03-15.
    set_today("2025-03-15");
    company_ = make_company();
    client_record_ = make_client(company_.id, "SIA Ābols");
    original_ =
        create(client_record_.id,
               {{{"Krēsls", "3", "gab.", "10", "21"}, {"Galds", "1", "gab.", "63,70", "21"}}});
    // The status is written straight to the row, skipping the status page's checks.
    original_.status = "sent";
    invoice_model().update(original_, {"status"});
    // The stored lines' ids are what each credit post names as original_line.
    lines_ = lines_of(original_.id);
  }
  // A two-row credit post returning `return_first` of the first line and `return_second` of the
  // second by quantity. INITIAL_FORMS 0 makes both rows new credit lines. The posted due date is
  // not kept: the first credit test expects the original's due date.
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
  // The credit page URL for the fixture's original; tests that replace original_ get their new
  // invoice's URL.
  std::string credit_url() { return "/kreditrekini/add/" + std::to_string(original_.id) + "/"; }
  // The edit post of the original's two stored lines, the first at `first_price`.
  QueryDict original_edit_post(const char* first_price = "10") {
    QueryDict post = invoice_post(client_record_.id, {{{"Krēsls", "3", "gab.", first_price, "21"},
                                                       {"Galds", "1", "gab.", "63,70", "21"}}});
    // INITIAL_FORMS of 2 together with the ids marks both rows as existing lines rather than new
    // ones.
    post.set("lines-INITIAL_FORMS", "2");
    post.set("lines-0-id", std::to_string(lines_[0].id));
    post.set("lines-1-id", std::to_string(lines_[1].id));
    return post;
  }
  // Seller and buyer addresses and an IBAN, so the original may be paid by hand.
  void complete_parties() {
    company_.address_line1 = "Brīvības iela 1";
    company_.city = "Rīga";
    company_.postal_code = "LV-1010";
    company_.iban = "LV80BANK0000435195001";
    companies::save_company_profile(company_);
    client_record_.address_line1 = "Lāčplēša iela 2";
    client_record_.city = "Rīga";
    client_record_.postal_code = "LV-1011";
    clients::save_client(client_record_);
  }

  companies::CompanyProfile company_;
  clients::Client client_record_;
  Invoice original_;
  std::vector<InvoiceLine> lines_;
};

// Checks that a credit cannot return more than is left of a line, and how the original's status
// follows: partially credited, then credited and closed for further credits.
TEST_F(CreditPagesTest, CreditLimitsAndTheOriginalsStatus) {
  // 3 x 10 + 63.70 at 21 %: 36.30 + 77.08 = 113.38.
  EXPECT_EQ(original_.total.to_string(), "113.38");
  // The credit page shows each original line's quantity, unit and price.
  EXPECT_THAT(client_->get(credit_url()).body, HasSubstr("Oriģināls: 3 gab. × 10,00"));
  // Returning nothing on every line is refused with a message asking for at least one line.
  EXPECT_THAT(client_->post(credit_url(), credit_post("0")).body,
              HasSubstr("Norādi vismaz vienu kreditējamu rindu."));

  // Returning 2 of the 3: 2 × 10,00 = 20,00 plus 4,20 VAT gives 24,20.
  ASSERT_EQ(client_->post(credit_url(), credit_post("2")).status, 302);
  Invoice credit =
      invoice_model().list(framework::Query().where("document_type", "credit")).front();
  EXPECT_EQ(credit.total.to_string(), "24.20");
  EXPECT_EQ(credit.status, "prepared");
  EXPECT_EQ(credit.due_date, original_.due_date);
  // The credit's number comes from the original's date with a suffix per credit.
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
  // Once credited in full, the credit page redirects instead of showing a form.
  EXPECT_EQ(closed.status, 302);
}

// 1,5 kg x 0,33 is 0,50, though three returns of 0,5 kg would each round to
// 0,17: returned through the page in three credits it ends credited with
// nothing owed, and the page gives its script what was returned before.
TEST_F(CreditPagesTest, AFractionalQuantityReturnedInThreePartsEndsCreditedToTheCent) {
  // 1,5 × 0,33 = 0,495, rounded to 0,50 net.
  Invoice kilos = create(client_record_.id, {{{"Prece", "1,5", "kg", "0,33", "21"}}});
  kilos.status = "sent";
  invoice_model().update(kilos, {"status"});
  EXPECT_EQ(kilos.subtotal.to_string(), "0.50");
  const std::string line = std::to_string(lines_of(kilos.id).front().id);
  const std::string url = "/kreditrekini/add/" + std::to_string(kilos.id) + "/";
  // On each pass, `before` is the quantity returned by the earlier credits as the page hands it to
  // its script; then 0,5 kg more is returned.
  for (const char* before : {"0", "0.5", "1"}) {
    SCOPED_TRACE(before);
    EXPECT_THAT(client_->get(url).body,
                HasSubstr("data-returned-before=\"" + std::string(before) + "\""));
    framework::Response saved =
        client_->post(url, QueryDict{{"credit_reason", "return"},
                                     {"issue_date", "2025-03-16"},
                                     {"lines-TOTAL_FORMS", "1"},
                                     {"lines-INITIAL_FORMS", "0"},
                                     {"lines-0-original_line", line},
                                     {"lines-0-credit_correction_type", "quantity"},
                                     {"lines-0-credit_return_quantity", "0,5"}});
    // The page body is shown if a return is refused.
    ASSERT_EQ(saved.status, 302) << saved.body;
  }
  const Invoice settled = *invoice_model().get(kilos.id);
  EXPECT_EQ(settled.status, "credited");
  EXPECT_EQ(open_amount(settled).to_string(), "0.00");
  std::vector<std::string> nets;
  for (const Invoice& credit : invoice_model().list(
           framework::Query().where("original_invoice", kilos.id).order_by({"id"}))) {
    nets.push_back(credit.subtotal.to_string());
    EXPECT_THAT(validate_invoice_totals(credit), ::testing::IsEmpty());
  }
  // Each net is what the returns so far round to, less what the earlier credits took: 0,5 × 0,33 =
  // 0,165 gives 0,17; 1,0 gives 0,33, less 0,17, so 0,16; 1,5 gives 0,50, less 0,33, so 0,17.
  EXPECT_THAT(nets, ::testing::ElementsAre("0.17", "0.16", "0.17"));
}

// 2 x 2,50 at 21 % is 6,05, though each line alone rounds to 3,03: crediting
// it line by line through the page ends credited with nothing owed, and the
// page gives its script what is left of the rate's VAT.
TEST_F(CreditPagesTest, TwoHalfCentLinesCreditedOneByOneEndCreditedToTheCent) {
  // Each line is 2,50 net with 0,525 VAT, which alone rounds to 0,53; the rate's VAT is 5,00 × 21
  // % = 1,05.
  Invoice halves =
      create(client_record_.id,
             {{{"Prece", "1", "gab.", "2,50", "21"}, {"Prece", "1", "gab.", "2,50", "21"}}});
  halves.status = "sent";
  invoice_model().update(halves, {"status"});
  EXPECT_EQ(halves.total.to_string(), "6.05");
  const std::vector<InvoiceLine> lines = lines_of(halves.id);
  const std::string url = "/kreditrekini/add/" + std::to_string(halves.id) + "/";
  const auto post = [&](const char* first, const char* second) {
    return QueryDict{{"credit_reason", "return"},
                     {"issue_date", "2025-03-16"},
                     {"lines-TOTAL_FORMS", "2"},
                     {"lines-INITIAL_FORMS", "0"},
                     {"lines-0-original_line", std::to_string(lines[0].id)},
                     {"lines-0-credit_correction_type", "quantity"},
                     {"lines-0-credit_return_quantity", first},
                     {"lines-1-original_line", std::to_string(lines[1].id)},
                     {"lines-1-credit_correction_type", "quantity"},
                     {"lines-1-credit_return_quantity", second}};
  };
  // The first line alone: 2,50 + 0,53 = 3,03.
  ASSERT_EQ(client_->post(url, post("1", "0")).status, 302);
  const framework::Response second_page = client_->get(url);
  // What is left of the 21 % group after it: 2,50 taxable and 1,05 − 0,53 = 0,52 VAT.
  EXPECT_THAT(second_page.body, HasSubstr("data-credit-group-taxable-left=\"2.50\" "
                                          "data-credit-group-vat-left=\"0.52\""));
  // The second line takes the 0,52 that is left, not its own 0,53, so the two credits add up to
  // 6,05.
  framework::Response last = client_->post(url, post("0", "1"));
  ASSERT_EQ(last.status, 302) << last.body;
  const Invoice settled = *invoice_model().get(halves.id);
  EXPECT_EQ(settled.status, "credited");
  EXPECT_EQ(open_amount(settled).to_string(), "0.00");
  std::vector<std::string> credits;
  for (const Invoice& credit : invoice_model().list(
           framework::Query().where("original_invoice", halves.id).order_by({"id"})))
    credits.push_back(credit.total.to_string() + " " + credit.vat_total.to_string());
  EXPECT_THAT(credits, ::testing::ElementsAre("3.03 0.53", "3.02 0.52"));
}

// A refused credit post shows the original lines' texts again, not the posted ones.
TEST_F(CreditPagesTest, ARefusedCreditShowsTheOriginalRowsAgain) {
  // Collects the text of each fw-semibold div on the page, which is how the credit page names its
  // rows.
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
  // The names match the first showing, so the rows come from the stored original and not from the
  // post.
  EXPECT_EQ(names(refused.body), first);
  EXPECT_EQ(refused.body.find("Cits teksts"), std::string::npos);
}

// Checks that price discounts are also bounded by what is left to credit.
TEST_F(CreditPagesTest, DiscountBeyondTheRemainingCreditIsRefused) {
  // The first line returned in full: 36,30 is credited, 77,08 is left.
  ASSERT_EQ(client_->post(credit_url(), credit_post("3", "0")).status, 302);  // 36.30
  QueryDict discount = credit_post("0");
  discount.set("lines-1-credit_correction_type", "price");
  discount.set("lines-1-credit_discount_percent", "100");
  discount.set("lines-0-credit_correction_type", "price");
  discount.set("lines-0-credit_discount_percent", "100");  // 36.30 + 77.08 > 77.08
  // The refusal names the amount still left, written with a decimal comma.
  framework::Response refused = client_->post(credit_url(), discount);
  EXPECT_EQ(refused.status, 200);
  EXPECT_THAT(refused.body, HasSubstr("Kredītrēķina summa nedrīkst pārsniegt atlikušo kreditējamo "
                                      "summu 77,08 EUR."));
}

// Checks that an edited credit is measured against what is left without its own stored amount.
TEST_F(CreditPagesTest, EditingACreditInvoiceLeavesItselfOutOfTheLimit) {
  // A full credit, 3 of the first line and 1 of the second: 113,38, so the original is credited.
  ASSERT_EQ(client_->post(credit_url(), credit_post("3", "1")).status, 302);
  Invoice credit =
      invoice_model().list(framework::Query().where("document_type", "credit")).front();
  auto credit_lines = lines_of(credit.id);
  ASSERT_EQ(credit_lines.size(), 2u);
  // The edit post names each stored credit line by id with its original line, now returning 2 and
  // 1.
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
  // 24,20 + 77,08 = 101,28. If the credit's own stored 113,38 counted against the limit, nothing
  // would be left and this lower edit would be refused.
  EXPECT_EQ(invoice_model().get(credit.id)->total.to_string(), "101.28");
  // Lowered below full, the credit brings the original back to partially credited.
  EXPECT_EQ(invoice_model().get(original_.id)->status, "partially_credited");
}

// A credit is kept as issued once it is sent, and its edit page says that
// is why; a prepared one says nothing of the kind.
TEST_F(CreditPagesTest, ASentCreditsEditPageSaysItWentToTheBuyer) {
  // Complete parties let the credit be sent through the status page.
  complete_parties();
  ASSERT_EQ(client_->post(credit_url(), credit_post("2")).status, 302);
  const Invoice credit =
      invoice_model().list(framework::Query().where("document_type", "credit")).front();
  const std::string edit_url = "/invoices/" + std::to_string(credit.id) + "/edit/";
  const std::string why = "Kredītrēķins ir nodots pircējam (tā statuss ir “Nosūtīts”)";
  // A prepared credit's edit page gives no sent-to-buyer reason.
  EXPECT_THAT(client_->get(edit_url).body, Not(HasSubstr(why)));
  ASSERT_EQ(
      client_->post("/invoices/" + std::to_string(credit.id) + "/status/", {{"status", "sent"}})
          .status,
      302);
  ASSERT_EQ(invoice_model().get(credit.id)->status, "sent");
  // Once sent, the page gives that reason and not the reason about made files.
  EXPECT_THAT(client_->get(edit_url).body,
              AllOf(HasSubstr(why), Not(HasSubstr("izveidots tā PDF vai XML"))));
}

// A credit a later one builds on shows its lines read-only, names that
// credit and where the rest is credited; a post that changes its return is
// refused with the same words (not a 500), one that leaves it saves its notes.
TEST_F(CreditPagesTest, AnEarlierCreditKeepsItsLinesWhileALaterOneBuildsOnThem) {
  // Two credits of 1 of the first line each; the second builds on the first.
  ASSERT_EQ(client_->post(credit_url(), credit_post("1")).status, 302);
  ASSERT_EQ(client_->post(credit_url(), credit_post("1")).status, 302);
  const std::vector<Invoice> credits =
      invoice_model().list(framework::Query().where("document_type", "credit").order_by({"id"}));
  ASSERT_EQ(credits.size(), 2u);
  const std::string edit_url = "/invoices/" + std::to_string(credits[0].id) + "/edit/";
  const std::string page = client_->get(edit_url).body;
  // The earlier credit's page names the later credit, shows its lines read-only and offers a new
  // credit for the rest.
  EXPECT_THAT(page, HasSubstr("Uz šī kredītrēķina summām balstās vēlāk izveidotais kredītrēķins"));
  EXPECT_THAT(page, HasSubstr("Rindas ir tikai lasāmas: uz tām balstās kredītrēķins"));
  EXPECT_THAT(page, HasSubstr("Izveidot jaunu kredītrēķinu par atlikušo summu"));
  // The last credit has nothing built on it and shows no such notice.
  EXPECT_THAT(client_->get("/invoices/" + std::to_string(credits[1].id) + "/edit/").body,
              Not(HasSubstr("Uz šī kredītrēķina summām balstās")));

  // The earlier credit's only stored line, posted back as an existing row.
  const InvoiceLine stored = lines_of(credits[0].id).front();
  QueryDict edit{{"credit_reason", "return"},
                 {"issue_date", "2025-03-16"},
                 {"notes", "Pārbaudīts"},
                 {"lines-TOTAL_FORMS", "1"},
                 {"lines-INITIAL_FORMS", "1"},
                 {"lines-0-id", std::to_string(stored.id)},
                 {"lines-0-original_line", std::to_string(lines_[0].id)},
                 {"lines-0-credit_correction_type", "quantity"},
                 {"lines-0-credit_return_quantity", "2"}};
  // Raising its return from 1 to 2 is refused with 200, and the total stays 12,10.
  const framework::Response refused = client_->post(edit_url, edit);
  EXPECT_EQ(refused.status, 200);
  EXPECT_THAT(refused.body, HasSubstr("Labot var pēdējo kredītrēķinu"));
  EXPECT_EQ(invoice_model().get(credits[0].id)->total.to_string(), "12.10");
  // The stored return again, with only the notes changed: the post saves.
  edit.set("lines-0-credit_return_quantity", "1");
  ASSERT_EQ(client_->post(edit_url, edit).status, 302);
  EXPECT_EQ(invoice_model().get(credits[0].id)->notes, "Pārbaudīts");
  EXPECT_EQ(invoice_model().get(credits[0].id)->total.to_string(), "12.10");
}

// Credits an earlier release let run apart leave a cent once every line has
// come back: the credit page says so and credits the rest in one credit.
TEST_F(CreditPagesTest, ACentLeftOnceEveryLineCameBackIsCreditedInOne) {
  // 1 of the first line, then 2 of it and 1 of the second: every line is fully returned, 12,10 +
  // 101,28 = 113,38.
  ASSERT_EQ(client_->post(credit_url(), credit_post("1")).status, 302);
  ASSERT_EQ(client_->post(credit_url(), credit_post("2", "1")).status, 302);
  // The first credit as an earlier release could leave it: a cent less VAT.
  Invoice first = invoice_model()
                      .list(framework::Query().where("document_type", "credit").order_by({"id"}))
                      .front();
  InvoiceLine line = lines_of(first.id).front();
  // The first credit's line and totals are set to 2,09 VAT over 10,00 net, so 0,01 stays open
  // though every quantity is back.
  line.line_vat = support::Decimal::parse("2.09");
  line.line_total = support::Decimal::parse("12.09");
  invoice_line_model().update(line);
  first.vat_total = support::Decimal::parse("2.09");
  first.total = support::Decimal::parse("12.09");
  invoice_model().update(first, {"vat_total", "total"});
  Invoice original = *invoice_model().get(original_.id);
  // The original's status is worked out again after the direct updates and must now be partially
  // credited.
  update_original_credit_status(original);
  ASSERT_EQ(invoice_model().get(original_.id)->status, "partially_credited");

  EXPECT_THAT(client_->get(credit_url()).body,
              HasSubstr("Visas rēķina rindas jau ir atgrieztas, bet noapaļošanas dēļ palikuši "
                        "0,01 EUR."));
  // credit_rest with every return at zero credits the remaining cent in one credit.
  QueryDict rest = credit_post("0");
  rest.set("credit_rest", "1");
  ASSERT_EQ(client_->post(credit_url(), rest).status, 302);
  const Invoice closed = *invoice_model().get(original_.id);
  EXPECT_EQ(closed.status, "credited");
  EXPECT_EQ(open_amount(closed).to_string(), "0.00");
  EXPECT_EQ(credit_left(closed).left.to_string(), "0.00");
}

// A line both discounted and partly returned keeps cents that no return of
// 0,001 and no 0,01 % discount can take: the credit page offers the rest in
// one credit as soon as something is left, and that credit closes it.
TEST_F(CreditPagesTest, TheCentsOfADiscountedPartlyReturnedLineAreCreditedInOne) {
  // This test replaces the fixture's original with lines of 40,68 × 34,67 and 0,14 × 0,50.
  original_ = create(client_record_.id, {{{"Krēsls", "40,68", "gab.", "34,67", "21"},
                                          {"Galds", "0,14", "gab.", "0,50", "12"}}});
  original_.status = "sent";
  invoice_model().update(original_, {"status"});
  lines_ = lines_of(original_.id);
  // A 12,31 % price discount on the first line.
  QueryDict discount = credit_post("0");
  discount.set("lines-0-credit_correction_type", "price");
  discount.set("lines-0-credit_discount_percent", "12,31");
  ASSERT_EQ(client_->post(credit_url(), discount).status, 302);
  // Before every line came back the rest is a choice beside the lines.
  EXPECT_THAT(client_->get(credit_url()).body, HasSubstr("id=\"id_credit_rest\""));
  // The first line's return of 35,672 and the whole second line leave exactly 0,01 to credit.
  ASSERT_EQ(client_->post(credit_url(), credit_post("35,672", "0,14")).status, 302);
  EXPECT_EQ(credit_left(*invoice_model().get(original_.id)).left.to_string(), "0.01");

  // The smallest return of 0,001 is refused, and so is the smallest discount of 0,01 %.
  const framework::Response tiny = client_->post(credit_url(), credit_post("0,001"));
  EXPECT_EQ(tiny.status, 200);
  QueryDict smallest = credit_post("0");
  smallest.set("lines-0-credit_correction_type", "price");
  smallest.set("lines-0-credit_discount_percent", "0,01");
  EXPECT_EQ(client_->post(credit_url(), smallest).status, 200);

  // The page offers the remaining 0,01 in one credit, and that credit closes the invoice.
  EXPECT_THAT(client_->get(credit_url()).body,
              HasSubstr("Kreditēt visu atlikušo summu 0,01 EUR vienā kredītrēķinā"));
  QueryDict rest = credit_post("0");
  rest.set("credit_rest", "1");
  ASSERT_EQ(client_->post(credit_url(), rest).status, 302);
  const Invoice closed = *invoice_model().get(original_.id);
  EXPECT_EQ(closed.status, "credited");
  EXPECT_EQ(open_amount(closed).to_string(), "0.00");
  EXPECT_EQ(credit_left(closed).left.to_string(), "0.00");
}

// 5 typed for 3 on a credit nobody has received, 2 more on a later one: the
// first cannot change under the second, so it is cancelled with it and both
// are made again; a credit the buyer holds is neither cancelled nor changed.
TEST_F(CreditPagesTest, AnEarlierCreditTooHighIsCancelledWithTheLaterOnesAndMadeAgain) {
  // Replaces the fixture's original with 10 × 10,00 at 21 %, 121,00 in all.
  complete_parties();  // so a credit can be sent
  original_ = create(client_record_.id, {{{"Krēsls", "10", "gab.", "10", "21"}}});
  original_.status = "sent";
  invoice_model().update(original_, {"status"});
  lines_ = lines_of(original_.id);
  // A one-row credit post: TOTAL_FORMS of 1 leaves the second row's fields unread.
  const auto one_line = [&](const char* quantity) {
    QueryDict post = credit_post(quantity);
    post.set("lines-TOTAL_FORMS", "1");
    return post;
  };
  // Every credit invoice, oldest first.
  const auto credits = [&] {
    return invoice_model().list(
        framework::Query().where("document_type", "credit").order_by({"id"}));
  };
  // Posts a status change for a credit and returns the answer.
  const auto status_of = [&](const Invoice& credit, const char* status) {
    return client_->post("/invoices/" + std::to_string(credit.id) + "/status/",
                         {{"status", status}});
  };
  // 5 of 10 returned, then 2 more; the second builds on the first.
  ASSERT_EQ(client_->post(credit_url(), one_line("5")).status, 302);
  ASSERT_EQ(client_->post(credit_url(), one_line("2")).status, 302);
  std::vector<Invoice> made = credits();
  ASSERT_EQ(made.size(), 2u);
  // The locked page says how in one line.
  EXPECT_THAT(client_->get("/invoices/" + std::to_string(made[0].id) + "/edit/").body,
              HasSubstr("atcel to (statuss “Atcelts”"));
  // The detail page offers the cancelled status.
  EXPECT_THAT(client_->get("/invoices/" + std::to_string(made[0].id) + "/").body,
              HasSubstr("<option value=\"cancelled\">Atcelts</option>"));

  // Neither has reached the buyer: the first goes, and the second with it.
  ASSERT_EQ(status_of(made[0], "cancelled").status, 302);
  EXPECT_THAT(flashes(), HasSubstr("Kopā ar to atcelts vēlākais kredītrēķins " +
                                   made[1].invoice_number + ", kas balstījās uz tā summām."));
  EXPECT_EQ(invoice_model().get(made[0].id)->status, "cancelled");
  EXPECT_EQ(invoice_model().get(made[1].id)->status, "cancelled");
  // With both credits cancelled, the original returns to sent.
  EXPECT_EQ(invoice_model().get(original_.id)->status, "sent");

  // Made again as 3 and then 2.
  ASSERT_EQ(client_->post(credit_url(), one_line("3")).status, 302);
  ASSERT_EQ(client_->post(credit_url(), one_line("2")).status, 302);
  made = credits();
  ASSERT_EQ(made.size(), 4u);
  // Once the later one is with the buyer, the one it builds on stays too.
  ASSERT_EQ(status_of(made[3], "sent").status, 302);
  // Cancelling the earlier one is now refused because a sent credit builds on it.
  status_of(made[2], "cancelled");
  EXPECT_THAT(flashes(), HasSubstr("Kredītrēķinu nevar atcelt: uz tā summām balstās pircējam "
                                   "nodotais kredītrēķins " +
                                   made[3].invoice_number + "."));
  // A sent credit cannot be cancelled either.
  status_of(made[3], "cancelled");
  EXPECT_THAT(flashes(), HasSubstr("Nosūtītu kredītrēķinu nevar atcelt"));
  EXPECT_EQ(invoice_model().get(made[2].id)->status, "prepared");
  EXPECT_EQ(invoice_model().get(made[3].id)->status, "sent");
  EXPECT_EQ(invoice_model().get(made[3].id)->total, made[3].total);

  // The return quantities of the credits still counting, stored with three decimals.
  std::vector<std::string> counting;
  for (const Invoice& credit : credits())
    if (credit.status != "cancelled")
      counting.push_back(lines_of(credit.id).front().credit_return_quantity.to_string());
  EXPECT_THAT(counting, ::testing::ElementsAre("3.000", "2.000"));
  const Invoice after = *invoice_model().get(original_.id);
  EXPECT_EQ(after.status, "partially_credited");
  // 5 of 10 returned: 5 × 12,10 = 60,50 is left of 121,00.
  EXPECT_EQ(credit_left(after).left.to_string(), "60.50");
}

// Through the pages as a bookkeeper would: random invoices (one to six
// lines, quantities to three decimals, prices to two, 0, 5, 12 and 21 %
// and exempt) credited by a random mix of partial returns and discounts of
// the same lines, the last credit edited, then closed. No post fails; each
// accepted credit adds up; one credit of the rest brings every invoice to
// 0,00 left to credit.
TEST_F(CreditPagesTest, RandomInvoicesCreditedByReturnsAndDiscountsCloseAtNothingLeft) {
  // Parties are completed and a seller VAT number is set before any random invoice is made.
  complete_parties();
  company_.vat_number = "LV40003000001";
  companies::save_company_profile(company_);
  // A fixed seed gives the same invoices and credits on every run, so the accepted and refused
  // counts at the end hold.
  std::mt19937 random(261217);
  const std::vector<std::string> options = {"0", "5", "12", "21", "exempt"};
  // Types minor units at `scale` with a decimal comma, as the forms take them: 2500 at scale 3
  // becomes "2,500".
  const auto money_text = [](std::int64_t minor, int scale) {
    std::string text = Decimal::from_minor(minor, scale).to_string();
    std::replace(text.begin(), text.end(), '.', ',');
    return text;
  };
  // True when the lines' nets and VATs sum exactly to the document's subtotal and VAT, and those
  // two make its total.
  const auto adds_up = [](const Invoice& document) {
    Decimal net = Decimal::from_minor(0, 2), vat = net;
    for (const InvoiceLine& line : lines_of(document.id)) {
      net += line.line_subtotal;
      vat += line.line_vat;
    }
    return net == document.subtotal && vat == document.vat_total &&
           document.subtotal + document.vat_total == document.total;
  };
  int accepted = 0, refused = 0;
  // Stops making invoices after the first failure, so one broken case does not flood the output.
  for (int n = 0; n < 60 && !HasFailure(); ++n) {
    SCOPED_TRACE("invoice " + std::to_string(n));
    // Between one and six lines.
    const int count = 1 + static_cast<int>(random() % 6);
    std::vector<std::array<std::string, 5>> rows;
    QueryDict post;
    for (int i = 0; i < count; ++i) {
      // Prices from 0,01 to 200,00 and quantities from 0,001 to 40,000, held in cents and
      // thousandths.
      const std::int64_t price = 1 + static_cast<std::int64_t>(random() % 20000);
      std::int64_t quantity = 1 + static_cast<std::int64_t>(random() % 40000);
      // Thousandths times cents: 0,003 × 1,00 gives 300, a net of 0,003 that rounds to nothing.
      // Setting the quantity to 1,000 makes the net equal the price.
      if (quantity * price < 5000) quantity = 1000;  // a net of a cent at least
      rows.push_back({"Prece " + std::to_string(i), money_text(quantity, 3), "gab.",
                      money_text(price, 2), options[random() % options.size()]});
    }
    post = invoice_post(client_record_.id, rows);
    // Exempt lines also get a custom VAT reference with a reason text.
    for (int i = 0; i < count; ++i)
      if (rows[static_cast<std::size_t>(i)][4] == "exempt") {
        post.set("lines-" + std::to_string(i) + "-vat_reference", "custom");
        post.set("lines-" + std::to_string(i) + "-vat_reference_custom", "Pamatojums A");
      }
    const framework::Response made = client_->post("/invoices/add/", post);
    // Every random invoice must be accepted.
    ASSERT_EQ(made.status, 302) << n;
    // The newest invoice becomes original_, so credit_url and lines_ follow it; it is set to sent.
    original_ = invoice_model().list(framework::Query().order_by({"-id"}).limit(1)).front();
    original_.status = "sent";
    invoice_model().update(original_, {"status"});
    lines_ = lines_of(original_.id);
    // For each line, the quantity not yet returned, in thousandths.
    std::vector<std::int64_t> left;
    for (const InvoiceLine& line : lines_) left.push_back(line.quantity.to_minor(3));

    // One to five credit attempts per invoice.
    const int steps = 1 + static_cast<int>(random() % 5);
    for (int k = 0; k < steps; ++k) {
      QueryDict credit{{"credit_reason", "return"},
                       {"issue_date", "2025-03-16"},
                       {"due_date", "2030-01-01"},
                       {"lines-INITIAL_FORMS", "0"}};
      // A working copy of what is left; it becomes `left` only if the credit is saved.
      std::vector<std::int64_t> taken = left;
      int rows_posted = 0;
      for (std::size_t i = 0; i < lines_.size(); ++i) {
        // Each line joins the credit with an even chance; rows are numbered by rows_posted so the
        // formset stays gapless.
        if (random() % 2 != 0) continue;
        const std::string p = "lines-" + std::to_string(rows_posted) + "-";
        credit.set(p + "original_line", std::to_string(lines_[i].id));
        // In a third of cases, a price discount of 0,01 to 30,00 %.
        if (random() % 3 == 0) {
          credit.set(p + "credit_correction_type", "price");
          credit.set(p + "credit_discount_percent",
                     money_text(1 + static_cast<std::int64_t>(random() % 3000), 2));
        } else if (taken[i] > 0) {
          const std::int64_t q =
              1 + static_cast<std::int64_t>(random() % static_cast<std::uint64_t>(taken[i]));
          taken[i] -= q;
          credit.set(p + "credit_correction_type", "quantity");
          credit.set(p + "credit_return_quantity", money_text(q, 3));
        } else {
          continue;
        }
        ++rows_posted;
      }
      // With no row chosen nothing is posted.
      if (rows_posted == 0) continue;
      credit.set("lines-TOTAL_FORMS", std::to_string(rows_posted));
      const std::size_t before = invoice_model().count();
      const framework::Response answer = client_->post(credit_url(), credit);
      // The only outcomes are a saved credit with a redirect or a refused form.
      ASSERT_TRUE(answer.status == 302 || answer.status == 200) << answer.status;
      // A refused credit writes no row, and `left` keeps its value.
      if (answer.status == 200) {
        ++refused;
        EXPECT_EQ(invoice_model().count(), before);
        continue;
      }
      ++accepted;
      left = taken;
      const Invoice saved =
          invoice_model().list(framework::Query().order_by({"-id"}).limit(1)).front();
      EXPECT_TRUE(adds_up(saved)) << saved.invoice_number;
    }

    // The last credit edited as its page posts it: its first line's return
    // halved, or its discount made 1 %.
    const std::vector<Invoice> credits = invoice_model().list(
        framework::Query().where("original_invoice", original_.id).order_by({"id"}));
    if (!credits.empty()) {
      const Invoice& last = credits.back();
      const std::vector<InvoiceLine> stored = lines_of(last.id);
      QueryDict edit{{"credit_reason", "return"},
                     {"issue_date", "2025-03-16"},
                     {"lines-TOTAL_FORMS", std::to_string(stored.size())},
                     {"lines-INITIAL_FORMS", std::to_string(stored.size())}};
      for (std::size_t i = 0; i < stored.size(); ++i) {
        const std::string p = "lines-" + std::to_string(i) + "-";
        edit.set(p + "id", std::to_string(stored[i].id));
        // The stored values are posted back as the page posts them, ids and original lines
        // included.
        edit.set(p + "original_line", std::to_string(stored[i].original_line));
        edit.set(p + "credit_correction_type", stored[i].credit_correction_type);
        if (stored[i].credit_correction_type == "quantity") {
          const std::int64_t q = stored[i].credit_return_quantity.to_minor(3);
          // The first line's return is halved by integer division, so 0,007 becomes 0,003; a
          // single thousandth is kept as it is.
          edit.set(p + "credit_return_quantity", money_text(i == 0 && q > 1 ? q / 2 : q, 3));
        } else {
          // The first line's discount becomes 1 %; the others keep their stored percent.
          edit.set(p + "credit_discount_percent",
                   i == 0 ? std::string("1")
                          : money_text(stored[i].credit_discount_percent->to_minor(2), 2));
        }
      }
      const framework::Response edited =
          client_->post("/invoices/" + std::to_string(last.id) + "/edit/", edit);
      // The edit may be refused; either way the stored credit must still add up.
      ASSERT_TRUE(edited.status == 302 || edited.status == 200) << edited.status;
      EXPECT_TRUE(adds_up(*invoice_model().get(last.id)));
    }

    // Whatever is left, one credit of the rest closes it.
    if (credit_left(*invoice_model().get(original_.id)).left > Decimal()) {
      // Something is left, so the page must show the rest notice.
      const std::string page = client_->get(credit_url()).body;
      EXPECT_THAT(page, HasSubstr("credit-rest-notice"));
      // As the page posts it: the original's lines, none returned.
      QueryDict rest{{"credit_reason", "discount"},
                     {"issue_date", "2025-03-16"},
                     {"credit_rest", "1"},
                     {"lines-TOTAL_FORMS", std::to_string(lines_.size())},
                     {"lines-INITIAL_FORMS", "0"}};
      for (std::size_t i = 0; i < lines_.size(); ++i) {
        const std::string p = "lines-" + std::to_string(i) + "-";
        rest.set(p + "original_line", std::to_string(lines_[i].id));
        rest.set(p + "credit_correction_type", "quantity");
        rest.set(p + "credit_return_quantity", "0");
      }
      const framework::Response answer = client_->post(credit_url(), rest);
      // The page's error texts are shown if the rest credit is refused.
      ASSERT_EQ(answer.status, 302) << form_errors(answer.body);
    }
    const Invoice closed = *invoice_model().get(original_.id);
    // Every invoice ends credited, with nothing left to credit and nothing open.
    EXPECT_EQ(closed.status, "credited");
    EXPECT_EQ(credit_left(closed).left.to_string(), "0.00");
    EXPECT_EQ(open_amount(closed).to_string(), "0.00");
  }
  // This seed produces both accepted and refused credits, so both paths ran.
  EXPECT_GT(accepted, 0);
  EXPECT_GT(refused, 0);
}

// A paid invoice credited in part stays paid in the list, on the detail page, on the dashboard and
// in the reports; taking the payment back needs a confirmation.
TEST_F(CreditPagesTest, APaidInvoiceCreditedInPartStaysPaidEverywhere) {
  complete_parties();
  const std::string status_url = "/invoices/" + std::to_string(original_.id) + "/status/";
  // Paid by hand through the status page, which records paid_at.
  ASSERT_EQ(client_->post(status_url, {{"status", "paid"}}).status, 302);
  EXPECT_TRUE(invoice_model().get(original_.id)->paid_at.has_value());
  // 40 % off both lines: 14.52 + 30.83 of 113.38.
  QueryDict discount = credit_post("0");
  for (const char* line : {"lines-0-", "lines-1-"}) {
    discount.set(std::string(line) + "credit_correction_type", "price");
    discount.set(std::string(line) + "credit_discount_percent", "40");
  }
  ASSERT_EQ(client_->post(credit_url(), discount).status, 302);
  const Invoice stored = *invoice_model().get(original_.id);
  // The partial credit leaves the paid status as it was.
  EXPECT_EQ(stored.status, "paid");

  // Long past the due date the invoice is still paid, not late or waiting.
  set_today("2027-01-20");
  log_in("berta");  // the session of 2025 has expired
  const std::string id = "data-invoice-id=\"" + std::to_string(original_.id) + "\"";
  // With the date moved past the due date, nothing is listed as overdue.
  EXPECT_EQ(listed_rows(client_->get("/overdue/").body), 0);
  EXPECT_THAT(client_->get("/invoices/?status=overdue").body, Not(HasSubstr(id)));
  EXPECT_THAT(client_->get("/invoices/").body, Not(HasSubstr("Kavēts")));
  // The detail page and the list row say both.
  for (const std::string& url :
       {"/invoices/" + std::to_string(original_.id) + "/", std::string("/invoices/")})
    EXPECT_THAT(client_->get(url).body, HasSubstr("Apmaksāts · daļēji kreditēts")) << url;
  // Dashboard and reports: one paid invoice and one credit invoice, nothing
  // waiting or late.
  const std::string paid_and_credit =
      "data-donut-style=\"conic-gradient(#16a34a 0.00deg 180.00deg, #7c3aed 180.00deg "
      "360.00deg)\"";
  EXPECT_THAT(client_->get("/dashboard/").body, HasSubstr(paid_and_credit));
  EXPECT_THAT(client_->get("/reports/?period=year&year=2025").body, HasSubstr(paid_and_credit));
  const services::FinancialReportData report = services::build_financial_report_data(2025);
  // 113,38 paid, 45,35 credited, 68,03 net; nothing waiting or overdue.
  EXPECT_EQ(report.paid_total.to_string(), "113.38");
  EXPECT_EQ(report.paid_credit_notes_total.to_string(), "45.35");
  EXPECT_EQ(report.paid_net_total.to_string(), "68.03");
  EXPECT_EQ(report.waiting_total.to_string(), "0.00");
  EXPECT_EQ(report.overdue_total.to_string(), "0.00");
  EXPECT_TRUE(report.unpaid_documents.empty());

  // Taking the payment back asks first; refused, the payment time stays.
  const std::optional<std::string> paid_at = invoice_model().get(original_.id)->paid_at;
  // Back to sent without the confirmation: the answer asks first, and status and paid_at stay.
  ASSERT_EQ(client_->post(status_url, {{"status", "sent"}}).status, 302);
  EXPECT_THAT(client_->get("/invoices/").body, HasSubstr("apmaksas fakts tiek dzēsts"));
  EXPECT_EQ(invoice_model().get(original_.id)->paid_at, paid_at);
  EXPECT_EQ(invoice_model().get(original_.id)->status, "paid");
  // Confirmed, it leaves the credit: unpaid, credited in part, late.
  ASSERT_EQ(
      client_->post(status_url, {{"status", "sent"}, {"confirm_payment_removal", "1"}}).status,
      302);
  // Confirmed, paid_at is cleared and the status follows the credit; past its due date, the
  // invoice is now listed as overdue.
  EXPECT_EQ(invoice_model().get(original_.id)->status, "partially_credited");
  EXPECT_FALSE(invoice_model().get(original_.id)->paid_at.has_value());
  EXPECT_EQ(listed_rows(client_->get("/overdue/").body), 1);
}

// Checks that an issued invoice refuses changes to its figures while still taking notes and
// references, and never returns to prepared.
TEST_F(CreditPagesTest, IssuedInvoicesRefuseFigureEdits) {
  complete_parties();
  const std::string edit_url = "/invoices/" + std::to_string(original_.id) + "/edit/";
  const std::string status_url = "/invoices/" + std::to_string(original_.id) + "/status/";
  // The edit post of the stored invoice, with the first line's price as given.
  const auto edit = [&](const char* first_price, const char* notes = "") {
    QueryDict post = invoice_post(client_record_.id, {{{"Krēsls", "3", "gab.", first_price, "21"},
                                                       {"Galds", "1", "gab.", "63,70", "21"}}});
    post.set("lines-INITIAL_FORMS", "2");
    post.set("lines-0-id", std::to_string(lines_[0].id));
    post.set("lines-1-id", std::to_string(lines_[1].id));
    post.set("notes", notes);
    return client_->post(edit_url, post);
  };
  const std::string refusal = "Izrakstītam rēķinam vairs nevar labot rindas, summas";
  // The edit page says figures cannot change and links to the credit page.
  EXPECT_THAT(client_->get(edit_url).body,
              AllOf(HasSubstr(refusal), HasSubstr(credit_url() + "\">Izveidot kredītrēķinu")));
  // Sent, then paid: raising the first price from 10 to 12 is refused, and price, total and status
  // stay.
  for (const char* status : {"sent", "paid"}) {
    SCOPED_TRACE(status);
    ASSERT_EQ(client_->post(status_url, {{"status", status}}).status, 302);
    framework::Response refused = edit("12");
    EXPECT_EQ(refused.status, 200);
    EXPECT_THAT(refused.body, AllOf(HasSubstr(refusal), HasSubstr("Izmaiņas netika saglabātas")));
    EXPECT_EQ(lines_of(original_.id)[0].unit_price.to_string(), "10.00");
    EXPECT_EQ(invoice_model().get(original_.id)->total.to_string(), "113.38");
    EXPECT_EQ(invoice_model().get(original_.id)->status, status);
  }
  // The paid invoice's edit page shows what the lock keeps as locked, with
  // the reason, and offers no line to add or delete.
  const std::string page = client_->get(edit_url).body;
  // Returns the HTML of the element carrying name="..." from its '<' to its '>', or an empty
  // string when the name is absent.
  const auto tag_of = [&](const std::string& name) {
    const std::size_t at = page.find("name=\"" + name + "\"");
    if (at == std::string::npos) return std::string();
    const std::size_t start = page.rfind('<', at);
    return page.substr(start, page.find('>', at) - start);
  };
  // Selects are disabled, text inputs are readonly, and notes, bank account and buyer reference
  // stay editable.
  for (const char* name : {"client", "lines-0-product_service", "lines-0-unit",
                           "lines-0-vat_option", "lines-1-vat_reference"})
    EXPECT_THAT(tag_of(name), AllOf(StartsWith("<select"), HasSubstr(" disabled"))) << name;
  for (const char* name : {"issue_date", "due_date", "currency", "lines-0-description",
                           "lines-0-quantity", "lines-1-unit_price"})
    EXPECT_THAT(tag_of(name), HasSubstr(" readonly")) << name;
  for (const char* name : {"notes", "bank_account", "einvoice_metadata-buyer_reference"})
    EXPECT_THAT(tag_of(name), AllOf(Not(HasSubstr(" readonly")), Not(HasSubstr(" disabled"))))
        << name;
  EXPECT_THAT(page, HasSubstr(ISSUED_FIELD_LOCKED_HELP));
  EXPECT_THAT(page, HasSubstr("Rindas ir tikai lasāmas: dokuments ir izrakstīts."));
  // No delete box, add button or row template for new lines.
  for (const char* absent : {"lines-0-DELETE", "add-line-button", "invoice-line-template"})
    EXPECT_THAT(page, Not(HasSubstr(absent))) << absent;

  // What changes no figure can still be saved, also as the browser posts it:
  // without the disabled selects.
  ASSERT_EQ(edit("10", "Paldies!").status, 302);
  EXPECT_EQ(invoice_model().get(original_.id)->notes, "Paldies!");
  // A browser omits disabled selects, so the client, units and VAT options are left out and the
  // rows carry empty units and options.
  QueryDict posted = invoice_post(
      client_record_.id, {{{"Krēsls", "3", "", "10", ""}, {"Galds", "1", "", "63,70", ""}}});
  posted.set("lines-INITIAL_FORMS", "2");
  posted.set("lines-0-id", std::to_string(lines_[0].id));
  posted.set("lines-1-id", std::to_string(lines_[1].id));
  for (const char* disabled :
       {"client", "lines-0-unit", "lines-1-unit", "lines-0-vat_option", "lines-1-vat_option"})
    posted.remove(disabled);
  posted.set("notes", "Bez izvēlnēm");
  framework::Response saved = client_->post(edit_url, posted);
  ASSERT_EQ(saved.status, 302) << saved.body;
  EXPECT_EQ(invoice_model().get(original_.id)->notes, "Bez izvēlnēm");
  // The client and the VAT rate stay as stored though they were not posted.
  EXPECT_EQ(invoice_model().get(original_.id)->client, client_record_.id);
  EXPECT_EQ(invoice_model().get(original_.id)->total.to_string(), "113.38");
  EXPECT_EQ(lines_of(original_.id)[1].vat_rate.to_string(), "21.00");
  // No way back to prepared, where the figures would unlock.
  EXPECT_THAT(
      client_->get("/invoices/" + std::to_string(original_.id) + "/").body,
      AllOf(HasSubstr("<option value=\"sent\""), Not(HasSubstr("<option value=\"prepared\""))));
  // A post to prepared is refused: the invoice stays paid, with a message.
  client_->post(status_url, {{"status", "prepared"}});
  EXPECT_EQ(invoice_model().get(original_.id)->status, "paid");
  EXPECT_THAT(flashes(), HasSubstr("Izrakstītu rēķinu nevar atgriezt statusā"));

  // A buyer that lost required data since leaves the paid invoice paid and
  // complete: it keeps the buyer it was issued to.
  clients::Client buyer = *clients::client_model().get(client_record_.id);
  // With the buyer's registration number cleared, a notes edit still saves, and the invoice stays
  // paid.
  buyer.registration_number.clear();
  clients::save_client(buyer);
  ASSERT_EQ(edit("10", "Vēlreiz").status, 302);
  EXPECT_EQ(invoice_model().get(original_.id)->status, "paid");
  EXPECT_THAT(flashes(), Not(HasSubstr("netika mainīts")));
}

// The edit page of an issued invoice offers the layout it says can change:
// the choice saves, marks nothing else, and the figures stay locked.
TEST_F(CreditPagesTest, TheLockedEditPageChoosesTheLayout) {
  // The locked edit page offers the layout choice, which saves without touching status or figures.
  const std::string edit_url = "/invoices/" + std::to_string(original_.id) + "/edit/";
  const std::string page = client_->get(edit_url).body;
  // The page says notes, layout and e-invoice references can be changed.
  ASSERT_THAT(page, HasSubstr("piezīmes, noformējumu un e-rēķina atsauces vari labot"));
  const std::size_t at = page.find("id=\"invoice-layout-choice\"");
  ASSERT_NE(at, std::string::npos);
  // The choice element, cut from its id to its closing select tag.
  const std::string choice = page.substr(at, page.find("</select>", at) - at);
  EXPECT_THAT(choice, AllOf(HasSubstr("name=\"selected_template\""),
                            HasSubstr("<option value=\"classic_latvian\" selected>"),
                            HasSubstr("<option value=\"neo_brutalism\">")));
  EXPECT_THAT(choice, Not(HasSubstr("disabled")));

  // A snapshot of the figures, compared after the save.
  const std::string figures = document_figures(original_);
  QueryDict post = original_edit_post();
  // Only the layout changes in this post.
  post.set("selected_template", "neo_brutalism");
  ASSERT_EQ(client_->post(edit_url, post).status, 302);
  const Invoice after = *invoice_model().get(original_.id);
  EXPECT_EQ(after.selected_template, "neo_brutalism");
  EXPECT_EQ(after.status, "sent");
  EXPECT_EQ(document_figures(after), figures);
  EXPECT_THAT(client_->get(edit_url).body,
              AllOf(HasSubstr("<option value=\"neo_brutalism\" selected>"),
                    HasSubstr(ISSUED_FIELD_LOCKED_HELP)));
}

// An advance invoice changes freely until a file is made, then only with confirmation, and once
// paid its figures are refused.
TEST_F(CreditPagesTest, AnAdvanceInvoiceWithItsPdfMadeIsCorrectedUntilItIsPaid) {
  complete_parties();
  // With complete parties the advance invoice is sent at once, as the asserts below require.
  ASSERT_EQ(client_
                ->post("/avansa-rekini/add/",
                       invoice_post(client_record_.id, {{"Avanss", "1", "gab.", "100", "21"}}))
                .status,
            302);
  Invoice advance = invoice_model().list(framework::Query().order_by({"-id"}).limit(1)).front();
  ASSERT_EQ(advance.document_type, "proforma");
  ASSERT_EQ(advance.status, "sent");
  const std::string edit_url = "/invoices/" + std::to_string(advance.id) + "/edit/";
  // Posts the advance's line with a price, currency and notes, adding the confirmation field when
  // `confirmed`.
  const auto edit = [&](const char* price, bool confirmed, const char* currency = "EUR",
                        const char* notes = "") {
    QueryDict post = invoice_post(client_record_.id, {{{"Avanss", "1", "gab.", price, "21"}}},
                                  "2025-03-15", "2025-03-29", currency);
    post.set("lines-INITIAL_FORMS", "1");
    post.set("lines-0-id", std::to_string(lines_of(advance.id)[0].id));
    post.set("notes", notes);
    if (confirmed) post.set(CONFIRM_FILES_NOT_WITH_BUYER, "on");
    return client_->post(edit_url, post);
  };
  // Sent by itself, with no file made: edited freely.
  ASSERT_EQ(edit("200", false).status, 302);
  EXPECT_EQ(invoice_model().get(advance.id)->total.to_string(), "242.00");

  // The download is requested with the XMLHttpRequest header and must answer 200.
  client_->set_header("X-Requested-With", "XMLHttpRequest");
  const framework::Response pdf =
      client_->get("/invoices/" + std::to_string(advance.id) + "/download/pdf/");
  client_->remove_header("X-Requested-With");
  ASSERT_EQ(pdf.status, 200) << pdf.body;
  // Its PDF made, a new figure waits for the user's word.
  for (const auto& [price, currency] : {std::pair{"5000", "EUR"}, std::pair{"200", "USD"}}) {
    SCOPED_TRACE(currency);
    framework::Response refused = edit(price, false, currency);
    EXPECT_EQ(refused.status, 200);
    EXPECT_THAT(refused.body, HasSubstr(FILES_MADE_CHANGE_UNCONFIRMED));
    EXPECT_EQ(invoice_model().get(advance.id)->total.to_string(), "242.00");
  }
  // Confirmed: 300 × 1,21 = 363,00, and the PDF is marked out of date.
  ASSERT_EQ(edit("300", true).status, 302);
  advance = invoice_model().get(advance.id).value();
  EXPECT_EQ(advance.total.to_string(), "363.00");
  EXPECT_TRUE(advance.pdf_out_of_date);

  // Paid, it is converted and the buyer's: refused even confirmed.
  ASSERT_EQ(
      client_->post("/invoices/" + std::to_string(advance.id) + "/status/", {{"status", "paid"}})
          .status,
      302);
  // Paid, the advance turns to converted.
  ASSERT_EQ(invoice_model().get(advance.id)->status, "converted");
  // Its figures are now refused, with or without confirmation.
  for (bool confirmed : {false, true}) {
    framework::Response refused = edit("400", confirmed);
    EXPECT_EQ(refused.status, 200);
    EXPECT_THAT(refused.body, HasSubstr("Izmaiņas netika saglabātas"));
    EXPECT_EQ(invoice_model().get(advance.id)->total.to_string(), "363.00");
  }
  EXPECT_THAT(client_->get(edit_url).body, HasSubstr("Avansa rēķins ir izrakstīts"));
  // The same figures with new notes still save.
  ASSERT_EQ(edit("300", false, "EUR", "Apmaksāts").status, 302);
  EXPECT_EQ(invoice_model().get(advance.id)->notes, "Apmaksāts");
}

TEST_F(CreditPagesTest, AnInvoiceCreditedInPartCannotBeEditedBelowItsCredit) {
  ASSERT_EQ(client_->post(credit_url(), credit_post("2")).status, 302);  // 24.20 credited
  // Down to 3.63 + 77.08, below what was credited on the first line.
  QueryDict post = original_edit_post("1");
  // The edit is refused, and the total and both lines stay as stored.
  framework::Response refused =
      client_->post("/invoices/" + std::to_string(original_.id) + "/edit/", post);
  EXPECT_EQ(refused.status, 200);
  EXPECT_THAT(refused.body, HasSubstr("Lai koriģētu summu, izveido kredītrēķinu"));
  EXPECT_EQ(invoice_model().get(original_.id)->total.to_string(), "113.38");
  EXPECT_EQ(lines_of(original_.id).size(), 2u);
}

// Edits a draft's line in place, follows save_back to the list, then checks the status post's next
// handling.
TEST_F(InvoicePagesTest, EditingReplacesLinesAndStatusFollowsNext) {
  set_today("2025-03-15");
  auto company = make_company();
  auto client = make_client(company.id, "SIA Ābols");
  Invoice invoice = create(client.id, {{{"Darbs", "1", "h", "10", "21"}}});
  // The stored line's id, posted back so the edit changes it.
  auto line = lines_of(invoice.id).front();
  // The edit form shows the unit by its name; its code travels hidden.
  const std::string form = client_->get("/invoices/" + std::to_string(invoice.id) + "/edit/").body;
  // Finds the unit_code name, then the nearest "<input" before it, and checks that this tag is
  // hidden.
  const auto code_at = form.find("name=\"lines-0-unit_code\"");
  ASSERT_NE(code_at, std::string::npos);
  const auto input_at = form.rfind("<input", code_at);
  EXPECT_THAT(form.substr(input_at, code_at - input_at), HasSubstr("type=\"hidden\""));
  // The quantity goes from 1 to 2 on the same line id; save_back redirects to the list.
  QueryDict edit = invoice_post(client.id, {{{"Darbs", "2", "h", "10", "21"}}});
  edit.set("lines-INITIAL_FORMS", "1");
  edit.set("lines-0-id", std::to_string(line.id));
  edit.set("save_action", "save_back");
  framework::Response saved =
      client_->post("/invoices/" + std::to_string(invoice.id) + "/edit/", edit);
  ASSERT_EQ(saved.status, 302) << saved.body;
  EXPECT_EQ(saved.header("Location"), "/invoices/");
  // 2 × 10,00 + 4,20 VAT = 24,20.
  EXPECT_EQ(invoice_model().get(invoice.id)->total.to_string(), "24.20");
  // Still one line: edited, not added.
  EXPECT_EQ(lines_of(invoice.id).size(), 1u);

  const std::string status_url = "/invoices/" + std::to_string(invoice.id) + "/status/";
  const std::string detail = "/invoices/" + std::to_string(invoice.id) + "/";
  // A next pointing at the detail page is followed.
  EXPECT_EQ(
      client_->post(status_url, {{"status", "cancelled"}, {"next", detail}}).header("Location"),
      detail);
  EXPECT_EQ(invoice_model().get(invoice.id)->status, "cancelled");
  // A next that starts with "//" names another host; the redirect goes to the list instead.
  EXPECT_EQ(client_->post(status_url, {{"status", "cancelled"}, {"next", "//evil.example/"}})
                .header("Location"),
            "/invoices/");
  // A GET on the status URL only redirects to the list.
  EXPECT_EQ(client_->get(status_url).header("Location"), "/invoices/");
  EXPECT_THAT(client_->get(detail).body, HasSubstr("Rēķina detaļas"));
}

// The status form offers only the moves the invoice's state allows; every
// other move is refused with its reason and stores nothing.
TEST_F(CreditPagesTest, TheStatusFormRefusesMovesTheStateDoesNotAllow) {
  // Complete parties let the status page move the original to paid or sent.
  complete_parties();
  const std::string detail = "/invoices/" + std::to_string(original_.id) + "/";
  const std::string status_url = detail + "status/";
  // Whether the detail page's status form offers `status` as an option.
  const auto offered = [&](const char* status) {
    const std::string body = client_->get(detail).body;
    const std::string form = body.substr(body.find("id=\"invoice-status-form\""));
    return form.substr(0, form.find("</form>"))
               .find("<option value=\"" + std::string(status) + "\"") != std::string::npos;
  };
  // One credit of 1: 12,10 of 113,38, so the original is partially credited.
  ASSERT_EQ(client_->post(credit_url(), credit_post("1")).status, 302);  // 12.10 of 113.38
  // A separate cancelled invoice for the cancelled cases.
  Invoice cancelled = create(client_record_.id, {{{"Krēsls", "1", "gab.", "10", "21"}}});
  cancelled.status = "cancelled";
  invoice_model().update(cancelled, {"status"});

  // Each case gives the state the target is in, the status asked for, and the message shown
  // instead.
  const struct {
    const char* state;  // what the original is brought to first
    const char* requested;
    const char* message;
  } cases[] = {
      {"partially_credited", "sent", "Kreditēta rēķina statusu nosaka tā kredītrēķini"},
      {"partially_credited", "partially_credited", "Nederīgs rēķina statuss."},
      {"credited", "paid", "nav atlikušas apmaksājamas summas"},
      {"credited", "sent", "Kreditēta rēķina statusu nosaka tā kredītrēķini"},
      {"cancelled", "sent", "Atcelta rēķina statusu nevar mainīt."},
      {"cancelled", "paid", "Atcelta rēķina statusu nevar mainīt."},
      {"cancelled", "cancelled", "Statuss netika mainīts"},
  };
  // The first credited case credits the rest, 2 of the first line and 1 of the second; the later
  // credited case reuses it, and the cancelled cases use the separate invoice.
  for (const auto& c : cases) {
    Invoice target = *invoice_model().get(original_.id);
    if (std::string(c.state) == "credited" && target.status != "credited") {
      ASSERT_EQ(client_->post(credit_url(), credit_post("2", "1")).status, 302);
      target = *invoice_model().get(original_.id);
    }
    if (std::string(c.state) == "cancelled") target = *invoice_model().get(cancelled.id);
    ASSERT_EQ(target.status, c.state);
    const std::string url = "/invoices/" + std::to_string(target.id) + "/status/";
    const std::string page = "/invoices/" + std::to_string(target.id) + "/";
    // The status asked for is not offered; it is posted anyway, and the page shows the reason with
    // no success message.
    EXPECT_THAT(client_->get(page).body,
                Not(HasSubstr("<option value=\"" + std::string(c.requested) + "\"")))
        << c.state << " -> " << c.requested;
    ASSERT_EQ(client_->post(url, {{"status", c.requested}, {"next", page}}).status, 302);
    const std::string after = client_->get(page).body;
    EXPECT_THAT(after, HasSubstr(c.message)) << c.state << " -> " << c.requested;
    EXPECT_THAT(after, Not(HasSubstr("Statuss atjaunināts."))) << c.state << " -> " << c.requested;
    const Invoice stored = *invoice_model().get(target.id);
    // Status and paid_at stay as they were.
    EXPECT_EQ(stored.status, c.state) << c.requested;
    EXPECT_FALSE(stored.paid_at.has_value()) << c.state << " -> " << c.requested;
  }
  // Credited in full, the original is offered only cancelled.
  EXPECT_TRUE(offered("cancelled"));
  EXPECT_FALSE(offered("paid"));
  EXPECT_FALSE(offered("sent"));
}

// Cancelling an invoice credited in part takes its credit with it: the
// month's net falls by what was left open, not by the whole invoice.
TEST_F(CreditPagesTest, CancellingACreditedInvoiceCancelsItsCredits) {
  // 24,20 credited; 89,18 stays open.
  ASSERT_EQ(client_->post(credit_url(), credit_post("2")).status, 302);  // 24.20 of 113.38
  // The issued net for March 2025, as the report counts it on 15.03.
  const auto net = [] {
    return services::build_financial_report_data(services::ReportPeriod::month_period(2025, 3),
                                                 std::chrono::year(2025) / 3 / 15)
        .issued_net_total.to_string();
  };
  // 113,38 − 24,20 = 89,18.
  EXPECT_EQ(net(), "89.18");
  const std::string detail = "/invoices/" + std::to_string(original_.id) + "/";
  ASSERT_EQ(client_->post(detail + "status/", {{"status", "cancelled"}, {"next", detail}}).status,
            302);
  // The detail page names the credit cancelled along with the invoice.
  EXPECT_THAT(client_->get(detail).body,
              HasSubstr("Kopā ar rēķinu atcelts tā kredītrēķins KRE-250315/1-1."));
  const Invoice credit =
      invoice_model().list(framework::Query().where("document_type", "credit")).front();
  EXPECT_EQ(credit.status, "cancelled");
  EXPECT_EQ(invoice_model().get(original_.id)->status, "cancelled");
  EXPECT_EQ(net(), "0.00");  // fell by the 89.18 left open
}

// A credit cancelled with its invoice keeps its figures and counts against
// nothing: its page says so, and what it offers (notes, layout, reason)
// saves without reviving the credit or its invoice; a changed figure is
// refused as a whole.
TEST_F(CreditPagesTest, ACancelledCreditSavesWhatItsPageOffersAndNothingElse) {
  // A credit of 2 of the first line, then the original cancelled, which cancels the credit.
  ASSERT_EQ(client_->post(credit_url(), credit_post("2")).status, 302);
  const std::string detail = "/invoices/" + std::to_string(original_.id) + "/";
  ASSERT_EQ(client_->post(detail + "status/", {{"status", "cancelled"}, {"next", detail}}).status,
            302);
  const Invoice credit =
      invoice_model().list(framework::Query().where("document_type", "credit")).front();
  ASSERT_EQ(credit.status, "cancelled");
  const std::string edit_url = "/invoices/" + std::to_string(credit.id) + "/edit/";
  const std::string page = client_->get(edit_url).body;
  EXPECT_THAT(page, HasSubstr("Kredītrēķins ir atcelts: tā rindas, summas, klientu, datumus un "
                              "valūtu vairs nevar labot; piezīmes, noformējumu un kreditēšanas "
                              "iemeslu vari labot."));
  EXPECT_THAT(page, Not(HasSubstr("Atlikusī kreditējamā summa")));

  // Posts both rows, returning `returned` of the first line and 0 of the second, with new notes,
  // layout and reason; rows beyond the stored lines go in as new.
  const auto edit = [&](const char* returned) {
    const auto credit_lines = lines_of(credit.id);
    QueryDict post{{"credit_reason", "damaged_goods"},
                   {"issue_date", "2025-03-16"},
                   {"due_date", "2025-03-29"},
                   {"notes", "Atgriezts bojāts"},
                   {"selected_template", "modern_corporate"},
                   {"lines-TOTAL_FORMS", "2"},
                   {"lines-INITIAL_FORMS", std::to_string(credit_lines.size())}};
    for (int i = 0; i < 2; ++i) {
      const std::string p = "lines-" + std::to_string(i) + "-";
      if (i < static_cast<int>(credit_lines.size()))
        post.set(p + "id", std::to_string(credit_lines[i].id));
      post.set(p + "original_line", std::to_string(lines_[i].id));
      post.set(p + "credit_correction_type", "quantity");
      post.set(p + "credit_return_quantity", i == 0 ? returned : "0");
    }
    return client_->post(edit_url, post);
  };
  const std::string figures = document_figures(credit);
  // 3 instead of 2 is refused as a whole, and the figures stay.
  framework::Response refused = edit("3");
  EXPECT_EQ(refused.status, 200);
  EXPECT_THAT(refused.body, HasSubstr(ISSUED_DOCUMENT_CHANGE_REFUSED));
  EXPECT_EQ(document_figures(*invoice_model().get(credit.id)), figures);

  // The stored return with new notes, layout and reason saves; the credit stays cancelled.
  framework::Response saved = edit("2");
  ASSERT_EQ(saved.status, 302) << saved.body;
  const Invoice after = *invoice_model().get(credit.id);
  EXPECT_EQ(after.notes, "Atgriezts bojāts");
  EXPECT_EQ(after.selected_template, "modern_corporate");
  EXPECT_EQ(after.credit_reason, "damaged_goods");
  EXPECT_EQ(after.status, "cancelled");
  EXPECT_EQ(document_figures(after), figures);
  EXPECT_EQ(invoice_model().get(original_.id)->status, "cancelled");
}

// The credit link stays on the detail page while something is left and goes once the invoice is
// credited.
TEST_F(CreditPagesTest, KreditetIsOfferedWhileSomethingIsLeftToCredit) {
  const std::string detail = "/invoices/" + std::to_string(original_.id) + "/";
  const std::string offer = ">Kreditēt</a>";
  EXPECT_THAT(client_->get(detail).body, HasSubstr(offer));
  ASSERT_EQ(client_->post(credit_url(), credit_post("2")).status, 302);
  EXPECT_THAT(client_->get(detail).body, HasSubstr(offer));
  ASSERT_EQ(client_->post(credit_url(), credit_post("1", "1")).status, 302);
  EXPECT_EQ(invoice_model().get(original_.id)->status, "credited");
  EXPECT_THAT(client_->get(detail).body, Not(HasSubstr(offer)));
}

}  // namespace
}  // namespace tarvelo::invoices
