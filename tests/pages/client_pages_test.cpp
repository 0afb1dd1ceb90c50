// The client pages: create with the duplicate checks, edit, the list's
// status, search and pages, deactivate and restore, and other companies'
// clients.
#include <gmock/gmock.h>

#include "clients/client.h"
#include "framework/templates.h"
#include "master_data_page_test.h"

namespace tarvelo::clients {
namespace {
using namespace tarvelo::testing;

// Tests the client pages end to end through a signed-in test client. Setup data is written with
// save_client rather than the add page, so each test controls the company, active flag and email
// directly. The tests cover: creating a client, which needs a company and normalises its input;
// duplicate registration numbers, checked per company and separately for active and deactivated
// clients; deactivate and restore, which accept only POST; hiding other companies' clients; and
// the list's status filter, literal search and pages. Expected names and messages pass through the
// same HTML escaping as the page output, so substring matches line up with entity-encoded text.
class ClientPagesTest : public MasterDataPageTest {
 protected:
  // The base setup runs first, then every test starts logged in.
  void SetUp() override {
    MasterDataPageTest::SetUp();
    log_in();
  }
  // Writes straight to storage, so the add page's duplicate and company checks are skipped; tests
  // read the returned client's id for URLs.
  Client make_client(std::int64_t company, const std::string& name, const std::string& number,
                     bool active = true, const std::string& email = "") {
    Client c;
    c.company_profile = company;
    c.name = name;
    c.registration_number = number;
    c.is_active = active;
    c.email = email;
    save_client(c);
    return c;
  }
  // Expected text is escaped like the page output, so characters such as quotes or ampersands
  // match their entities.
  static std::string html(std::string_view text) { return framework::escape_html(text); }
};

TEST_F(ClientPagesTest, CreatingNeedsACompanyAndNormalisesWhatIsTyped) {
  // Without a company the add page points to company setup, and a post re-renders with 200 while
  // storing nothing.
  EXPECT_THAT(client_->get("/clients/add/").body, HasSubstr("/company/"));
  EXPECT_EQ(client_->post("/clients/add/", client_post("Muster", "HRB 1")).status, 200);
  EXPECT_EQ(client_model().count(), 0u);

  auto company = make_company();
  EXPECT_THAT(client_->get("/clients/add/").body, HasSubstr("data-client-type=\"true\""));
  // The padded number "  HRB 1 " must come back trimmed as "HRB 1".
  framework::QueryDict post = client_post("Muster GmbH", "  HRB 1 ");
  post.set("country_code", "de");
  // The lowercase, dotted and dashed "de 123.456-789" is expected back as "DE123456789", and "de"
  // as "DE".
  post.set("vat_number", "de 123.456-789");
  post.set("transaction_vat_type", "domestic");  // not manual: derived on save
  framework::Response saved = client_->post("/clients/add/", post);
  ASSERT_EQ(saved.status, 302) << saved.body;
  Client client = client_model().list().front();
  EXPECT_EQ(saved.header("Location"), "/clients/" + std::to_string(client.id) + "/");
  EXPECT_EQ(client.company_profile, company.id);
  EXPECT_EQ(client.registration_number, "HRB 1");
  EXPECT_EQ(client.vat_number, "DE123456789");
  EXPECT_EQ(client.country_code, "DE");
  // The posted "domestic" is replaced by the type derived on save.
  EXPECT_EQ(client.transaction_vat_type, "eu_b2c_standard_vat");
  framework::Response detail = client_->get(saved.header("Location"));
  EXPECT_THAT(detail.body, HasSubstr("Klienta dati saglabāti."));
  EXPECT_THAT(detail.body, HasSubstr("Muster GmbH"));
  EXPECT_THAT(detail.body, HasSubstr("<code>9930:DE123456789</code>"));
  EXPECT_THAT(detail.body, HasSubstr("<dt class=\"col-sm-5\">PVN numurs</dt><dd class=\"col-sm-7 "
                                     "app-pre-line\">DE123456789</dd>"));

  // A manual type keeps what was typed.
  framework::QueryDict manual = client_post("Rokas SIA", "40001");
  manual.set("transaction_vat_type", "manual");
  // A comma decimal is accepted: "12,5" is stored and printed as "12.50".
  manual.set("default_vat_rate", "12,5");
  manual.set("default_vat_category", "AA");
  ASSERT_EQ(client_->post("/clients/add/", manual).status, 302);
  Client typed = client_model().list(framework::Query().where("name", "Rokas SIA")).front();
  EXPECT_EQ(typed.default_vat_rate.to_string(), "12.50");
  EXPECT_EQ(typed.default_vat_category, "AA");
}

TEST_F(ClientPagesTest, DuplicateRegistrationNumbersAreRefusedWithTheClientsState) {
  auto company = make_company();
  auto other = make_company("Cits SIA");
  Client active = make_client(company.id, "Alfa", "40001");
  Client gone = make_client(company.id, "Beta", "40002", /*active=*/false);
  make_client(other.id, "Gamma citur", "40003");

  // Same company and same number: the form comes back with 200, the message and a link to the
  // existing client.
  framework::Response page = client_->post("/clients/add/", client_post("Alfa 2", "40001"));
  EXPECT_EQ(page.status, 200);
  EXPECT_THAT(page.body,
              HasSubstr(html("Klients ar šādu reģistrācijas numuru jau ir pievienots.")));
  EXPECT_THAT(page.body, HasSubstr("/clients/" + std::to_string(active.id) + "/"));
  // A deactivated holder gets its own message, still linking to that client.
  page = client_->post("/clients/add/", client_post("Beta 2", "40002"));
  EXPECT_THAT(page.body,
              HasSubstr(html("Klients ar šādu reģistrācijas numuru jau ir deaktivizēts.")));
  EXPECT_THAT(page.body, HasSubstr("/clients/" + std::to_string(gone.id) + "/"));
  // Another company's number is free here.
  EXPECT_EQ(client_->post("/clients/add/", client_post("Gamma", "40003")).status, 302);

  // Editing a client without changing its number finds no duplicate.
  framework::QueryDict edit = client_post("Alfa AS", "40001");
  // The client's own number is not counted as a duplicate, and a successful edit redirects back to
  // the edit page.
  framework::Response saved =
      client_->post("/clients/" + std::to_string(active.id) + "/edit/", edit);
  ASSERT_EQ(saved.status, 302) << saved.body;
  EXPECT_EQ(saved.header("Location"), "/clients/" + std::to_string(active.id) + "/edit/");
  EXPECT_EQ(client_model().get(active.id)->name, "Alfa AS");
}

TEST_F(ClientPagesTest, DeactivateAndRestoreArePostOnlyAndIdempotent) {
  auto company = make_company();
  Client c = make_client(company.id, "Alfa", "40001");
  const std::string base = "/clients/" + std::to_string(c.id);
  // Only POST changes state, so GET on either action is refused with 405.
  EXPECT_EQ(client_->get(base + "/deactivate/").status, 405);
  EXPECT_EQ(client_->get(base + "/restore/").status, 405);

  // The first deactivation redirects to the list; a repeat redirects to the detail page with an
  // "already" message.
  framework::Response off = client_->post(base + "/deactivate/");
  EXPECT_EQ(off.header("Location"), "/clients/");
  EXPECT_THAT(client_->get("/clients/?status=inactive").body,
              HasSubstr(html("Klients deaktivizēts. Vēsturiskie dokumenti ir saglabāti.")));
  EXPECT_FALSE(client_model().get(c.id)->is_active);
  EXPECT_EQ(client_->post(base + "/deactivate/").header("Location"), base + "/");
  EXPECT_THAT(client_->get(base + "/").body, HasSubstr("Klients jau ir deaktivizēts."));

  // Restore mirrors deactivation: it redirects to the detail page, and a second restore reports
  // the client is already active.
  EXPECT_EQ(client_->post(base + "/restore/").header("Location"), base + "/");
  EXPECT_THAT(client_->get(base + "/").body,
              HasSubstr("Klients atjaunots. Tas atkal ir pieejams jauniem dokumentiem."));
  EXPECT_TRUE(client_model().get(c.id)->is_active);
  client_->post(base + "/restore/");
  EXPECT_THAT(client_->get(base + "/").body, HasSubstr("Klients jau ir aktīvs."));
}

TEST_F(ClientPagesTest, OtherCompanysClientsAreNotFound) {
  make_company();
  auto other = make_company("Cits SIA");
  Client theirs = make_client(other.id, "Svešs", "1");
  const std::string base = "/clients/" + std::to_string(theirs.id);
  // Every route answers 404 for a client of another company, and the checks below confirm that
  // nothing was changed.
  EXPECT_EQ(client_->get(base + "/").status, 404);
  EXPECT_EQ(client_->get(base + "/edit/").status, 404);
  EXPECT_EQ(client_->post(base + "/edit/", client_post("Pārņemts", "1")).status, 404);
  EXPECT_EQ(client_->post(base + "/deactivate/").status, 404);
  EXPECT_EQ(client_->post(base + "/restore/").status, 404);
  EXPECT_EQ(client_model().get(theirs.id)->name, "Svešs");
  EXPECT_TRUE(client_model().get(theirs.id)->is_active);
  EXPECT_THAT(client_->get("/clients/").body, Not(HasSubstr("Svešs")));
}

TEST_F(ClientPagesTest, ListFiltersByStatusAndSearchesLiterally) {
  EXPECT_THAT(client_->get("/clients/").body, HasSubstr("Pievieno pirmo klientu"));
  auto company = make_company();
  make_client(company.id, "50% Atlaide", "1");
  make_client(company.id, "Alfa_Beta", "2", true, "gramatvediba@alfa.lv");
  make_client(company.id, "AlfaXBeta", "3");
  make_client(company.id, "Vecais", "4", /*active=*/false);

  // Each query must show every name in shown and none in hidden. An unknown status falls back to
  // active, and status is case-insensitive. "%25" decodes to a literal % and matches only "50%
  // Atlaide". "a_b" treats the underscore literally, so AlfaXBeta stays hidden. "+ALFA.LV+"
  // decodes to " ALFA.LV ", which is trimmed and matched against the email without regard to case.
  struct Case {
    std::string query;
    std::vector<std::string> shown, hidden;
    std::string heading;
  } cases[] = {
      {"", {"50% Atlaide", "AlfaXBeta"}, {"Vecais"}, "Aktīvie klienti"},
      {"?status=bogus", {"AlfaXBeta"}, {"Vecais"}, "Aktīvie klienti"},
      {"?status=INACTIVE", {"Vecais"}, {"AlfaXBeta"}, "Deaktivizētie klienti"},
      {"?status=all", {"Vecais", "AlfaXBeta"}, {}, "Visi klienti"},
      {"?q=%25", {"50% Atlaide"}, {"AlfaXBeta"}, "Aktīvie klienti"},
      {"?q=a_b", {"Alfa_Beta"}, {"AlfaXBeta"}, "Aktīvie klienti"},
      {"?q=+ALFA.LV+", {"Alfa_Beta"}, {"AlfaXBeta"}, "Aktīvie klienti"},
  };
  for (const Case& c : cases) {
    framework::Response page = client_->get("/clients/" + c.query);
    EXPECT_EQ(page.status, 200);
    EXPECT_THAT(page.body, HasSubstr(c.heading)) << c.query;
    for (const auto& name : c.shown) EXPECT_THAT(page.body, HasSubstr(html(name))) << c.query;
    for (const auto& name : c.hidden) EXPECT_THAT(page.body, Not(HasSubstr(html(name)))) << c.query;
  }
  EXPECT_THAT(client_->get("/clients/?q=nekas").body,
              HasSubstr("Meklēšanai neatbilst neviens klients izvēlētajā skatā."));
  // An empty q does not narrow the inactive view.
  EXPECT_THAT(client_->get("/clients/?status=inactive&q=").body, HasSubstr("Vecais"));

  // This makes 26 active clients: 3 earlier plus 23. Two pages with only "Z klients 122" on page 2
  // means page 2 holds exactly one row, so a page holds 25.
  for (int i = 0; i < 23; ++i)
    make_client(company.id, "Z klients " + std::to_string(100 + i), "z" + std::to_string(i));
  framework::Response first = client_->get("/clients/?status=active");
  EXPECT_THAT(first.body, HasSubstr("1 / 2"));
  // The next-page link keeps the status filter, with & escaped as &amp;.
  EXPECT_THAT(first.body, HasSubstr("status=active&amp;page=2"));
  framework::Response second = client_->get("/clients/?status=active&page=2");
  EXPECT_THAT(second.body, HasSubstr("Z klients 122"));
  EXPECT_THAT(second.body, Not(HasSubstr("Z klients 121")));
}

}  // namespace
}  // namespace tarvelo::clients
