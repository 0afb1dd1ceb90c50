// The real server on loopback, checked from outside with a small HTTP client
// that keeps cookies and posts the CSRF token the way a browser form does.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <httplib.h>

#include <fstream>
#include <map>
#include <regex>

#include "browser_client.h"
#include "server_process.h"

namespace tarvelo::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Drives the real server through ServerProcess and a Browser that keeps cookies, starting one
// fresh server per test with an environment that turns the access code and build channel on or
// off. The helpers below create the first administrator and log in, and check the headers that
// every recorded answer must carry. Each test's steps run in order because each one relies on
// server state left by the one before: the first-run form works only once, and the recovery code
// is shown once. kPassword serves for the first administrator and for every later user.
constexpr const char* kPassword = "Zalais-kalns-2024";

// `what` names the request in failure messages. The token check uses Not(HasSubstr), so it passes
// both when the header is missing and when it holds anything other than the value given as
// TARVELO_SERVER_TOKEN.
void expect_security_headers(const Answer& answer, const std::string& what) {
  EXPECT_EQ(answer.header("X-Content-Type-Options"), "nosniff") << what;
  EXPECT_EQ(answer.header("X-Frame-Options"), "DENY") << what;
  EXPECT_EQ(answer.header("Referrer-Policy"), "same-origin") << what;
  EXPECT_THAT(answer.header("Content-Security-Policy"), HasSubstr("default-src 'self'")) << what;
  // The launcher's secret never travels (the proof answers the window only).
  EXPECT_THAT(answer.header("X-Tarvelo-Server-Token"), Not(HasSubstr("e2e-token"))) << what;
}

// The first-run form's fields: the administrator's name, the same password twice and a documents
// folder, plus the action that the save button sends. The folder is a parameter so that each test
// points it inside its own test root.
httplib::Params first_run_form(const std::string& folder) {
  return {{"username", "anna"},
          {"password1", kPassword},
          {"password2", kPassword},
          {"documents_folder", folder},
          {"action", "save_document_folder"}};
}

// Creates the first administrator through the start page and logs in.
void first_run_and_login(Browser& browser, const ServerProcess& server) {
  // Fetches the start page first so that the browser holds the CSRF token that the following post
  // sends.
  browser.get("/");
  // A successful first run answers 302. An ASSERT inside this void helper returns only from the
  // helper, so the calling test carries on after a failure here.
  ASSERT_EQ(browser.post("/", first_run_form((server.root() / "Dokumenti").string())).status, 302);
  // Visits the one-time recovery-code page that the first run redirects to, as the full flow does
  // before logging in.
  browser.get("/password-recovery/code/");
  // Login posts to the same start page. A correct name and password redirect to the dashboard.
  Answer login = browser.post("/", {{"username", "anna"}, {"password", kPassword}});
  ASSERT_EQ(login.status, 302);
  ASSERT_EQ(login.header("Location"), "/dashboard/");
}

// Walks one session through the first run, the one-time recovery code, login, redirects, guarded
// paths and logout. It records chosen answers in `seen` so that all of them are checked for the
// security headers at the end. The access code and build channel are given as nullopt, and the
// admin paths are expected to answer 404.
TEST(ServerE2E, FirstRunLoginLogoutRedirectsAndGuards) {
  ServerProcess server("server", {{"TARVELO_SERVER_TOKEN", "e2e-token"},
                                  {"ADMIN_ACCESS_CODE", std::nullopt},
                                  {"APP_BUILD_CHANNEL", std::nullopt},
                                  {"LOG_LEVEL", "WARNING"}});
  wait_until_serving(server);
  Browser browser(server.port());
  std::vector<std::pair<std::string, Answer>> seen;

  Answer start = browser.get("/");
  seen.emplace_back("GET /", start);
  EXPECT_EQ(start.status, 200);
  EXPECT_THAT(start.body, HasSubstr("name=\"password2\""));
  EXPECT_THAT(start.body, HasSubstr("name=\"documents_folder\""));

  // The third argument false sends the same form without the CSRF token. The server must refuse it
  // with 403 while no administrator exists yet; the next post, with the token, then succeeds.
  Answer forged = browser.post("/", first_run_form((server.root() / "Dokumenti").string()), false);
  seen.emplace_back("POST / without CSRF", forged);
  EXPECT_EQ(forged.status, 403);

  Answer created = browser.post("/", first_run_form((server.root() / "Dokumenti").string()));
  EXPECT_EQ(created.status, 302);
  EXPECT_EQ(created.header("Location"), "/password-recovery/code/");
  Answer code_page = browser.get("/password-recovery/code/");
  seen.emplace_back("GET code page", code_page);
  EXPECT_THAT(code_page.body, HasSubstr("Pirmais administrators izveidots."));
  std::smatch match;
  // Captures the text of the element marked data-recovery-code. It must be exactly 43 characters
  // drawn from letters, digits, '_' and '-'.
  ASSERT_TRUE(
      std::regex_search(code_page.body, match, std::regex("data-recovery-code>([A-Za-z0-9_-]+)<")));
  EXPECT_EQ(match[1].str().size(), 43u);
  // A second visit finds the code already shown and redirects to the start page, so the code is
  // displayed only once.
  Answer reload = browser.get("/password-recovery/code/");
  EXPECT_EQ(reload.status, 302);
  EXPECT_EQ(reload.header("Location"), "/");
  // The code is in no log file.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(server.data_home())) {
    if (!entry.is_regular_file() || entry.path().extension() != ".log") continue;
    std::ifstream in(entry.path());
    std::string text((std::istreambuf_iterator<char>(in)), {});
    EXPECT_THAT(text, Not(HasSubstr(match[1].str()))) << entry.path();
  }

  // Logging in on the start page must redirect to the dashboard.
  Answer login = browser.post("/", {{"username", "anna"}, {"password", kPassword}});
  EXPECT_EQ(login.header("Location"), "/dashboard/");
  Answer dashboard = browser.get("/dashboard/");
  seen.emplace_back("GET /dashboard/", dashboard);
  EXPECT_EQ(dashboard.status, 200);

  // Logout refuses GET with 405 and names POST as the only allowed method; the real logout happens
  // at the end, by POST.
  Answer logout_get = browser.get("/logout/");
  seen.emplace_back("GET /logout/", logout_get);
  EXPECT_EQ(logout_get.status, 405);
  EXPECT_EQ(logout_get.header("Allow"), "POST");

  // Both payment paths must redirect to the invoices list.
  for (const char* path : {"/payments/", "/maksajumi/"}) {
    Answer r = browser.get(path);
    EXPECT_EQ(r.status, 302) << path;
    EXPECT_EQ(r.header("Location"), "/invoices/") << path;
  }
  // The redirect drops the query string: Location must equal the new path exactly, without ?x=1.
  Answer proforma = browser.get("/proformas/add/?x=1");
  seen.emplace_back("GET /proformas/add/?x=1", proforma);
  EXPECT_EQ(proforma.status, 302);
  EXPECT_EQ(proforma.header("Location"), "/avansa-rekini/add/");

  // With no access code configured, each admin path answers 404 both for the logged-in session and
  // for a new Browser with no cookies.
  for (const char* path : {"/admin/", "/admin-access/", "/admin/login/", "/admin/auth/user/"}) {
    Answer r = browser.get(path);
    seen.emplace_back(std::string("GET ") + path, r);
    EXPECT_EQ(r.status, 404) << path;
    EXPECT_EQ(Browser(server.port()).get(path).status, 404) << path;
  }

  // A Host header that names another site must be answered with 400.
  Answer bad_host = browser.get("/", {{"Host", "evil.example"}});
  seen.emplace_back("bad Host", bad_host);
  EXPECT_EQ(bad_host.status, 400);
  Answer missing = browser.get("/nav-tadas-lapas/");
  seen.emplace_back("GET missing page", missing);
  EXPECT_EQ(missing.status, 404);
  // A static stylesheet must be served with 200 and is also checked for the security headers at
  // the end.
  Answer css = browser.get("/static/css/app.css");
  seen.emplace_back("GET static file", css);
  EXPECT_EQ(css.status, 200);

  // Without a stored documents folder a logged-in user is sent to the set-up,
  // which refuses a folder with a tmp segment.
  std::filesystem::remove(server.data_home() / "config/document_storage.json");
  Answer to_setup = browser.get("/dashboard/");
  EXPECT_EQ(to_setup.status, 302);
  EXPECT_EQ(to_setup.header("Location"), "/settings/document-folder/");
  // The set-up form answers 200 and shows its message instead of redirecting, because this folder
  // lies under the test root's tmp directory.
  Answer refused = browser.post("/settings/document-folder/",
                                {{"documents_folder", (server.root() / "tmp/docs").string()},
                                 {"action", "save_document_folder"}});
  EXPECT_EQ(refused.status, 200);
  EXPECT_THAT(refused.body, HasSubstr("Izvēlies lietotāja profila dokumentu mapi, nevis Program "
                                      "Files, pagaidu vai cache mapi."));
  // A folder without a tmp segment is accepted and redirects to the dashboard; this post sends no
  // action field.
  Answer stored = browser.post("/settings/document-folder/",
                               {{"documents_folder", (server.root() / "Dokumenti").string()}});
  EXPECT_EQ(stored.header("Location"), "/dashboard/");

  // Logging out by POST with no fields of its own redirects to the start page, which then shows
  // the logout message.
  Answer logout = browser.post("/logout/", {});
  seen.emplace_back("POST /logout/", logout);
  EXPECT_EQ(logout.status, 302);
  EXPECT_EQ(logout.header("Location"), "/");
  EXPECT_THAT(browser.get("/").body, HasSubstr("Izrakstīšanās veiksmīga."));

  // Checks only the answers stored in `seen`; the redirects checked inside the loops and the
  // code-page reload are left out.
  for (const auto& [what, answer] : seen) expect_security_headers(answer, what);
}

// With an access code and the dev channel set, the admin site sits behind /admin-access/. After
// five wrong codes, the correct code sent sixth gets the same refusal page, and /admin/ still
// redirects to the gate.
TEST(ServerE2E, FiveWrongAccessCodesLockTheAddressOut) {
  ServerProcess server("server-admin", {{"TARVELO_SERVER_TOKEN", "e2e-token"},
                                        {"ADMIN_ACCESS_CODE", "pareizais-kods-123"},
                                        {"APP_BUILD_CHANNEL", "dev"},
                                        {"LOG_LEVEL", "WARNING"}});
  wait_until_serving(server);
  Browser browser(server.port());
  first_run_and_login(browser, server);
  EXPECT_EQ(browser.get("/admin/").header("Location"), "/admin-access/");
  // Fetches the gate page so that the posts below carry its CSRF token.
  browser.get("/admin-access/");
  for (int i = 0; i < 5; ++i) {
    Answer wrong = browser.post("/admin-access/", {{"verification_code", "nepareizs"}});
    EXPECT_EQ(wrong.status, 200);
    EXPECT_THAT(wrong.body, HasSubstr("Piekļuve liegta. Pārbaudiet piekļuves kodu."));
  }
  Answer blocked = browser.post("/admin-access/", {{"verification_code", "pareizais-kods-123"}});
  EXPECT_EQ(blocked.status, 200);
  EXPECT_THAT(blocked.body, HasSubstr("Piekļuve liegta. Pārbaudiet piekļuves kodu."));
  EXPECT_EQ(browser.get("/admin/").header("Location"), "/admin-access/");
  expect_security_headers(blocked, "blocked access page");
}

// The administration site behind the local-login rule and the access code:
// anonymous visitors end at the start page, staff users reach the site and
// make further users, others are refused by the site's own login.
TEST(ServerE2E, AdministrationSiteBehindTheGate) {
  ServerProcess server("server-admin-site", {{"TARVELO_SERVER_TOKEN", "e2e-token"},
                                             {"ADMIN_ACCESS_CODE", "pareizais-kods-123"},
                                             {"APP_BUILD_CHANNEL", "dev"},
                                             {"LOG_LEVEL", "WARNING"}});
  wait_until_serving(server);
  Browser anonymous(server.port());
  // An anonymous browser is sent from /admin/ to the gate, and the gate in turn sends it to the
  // start page.
  EXPECT_EQ(anonymous.get("/admin/").header("Location"), "/admin-access/");
  EXPECT_EQ(anonymous.get("/admin-access/").header("Location"), "/");

  Browser anna(server.port());
  first_run_and_login(anna, server);
  // Even the first administrator is redirected to the gate until this session has entered the
  // access code.
  EXPECT_EQ(anna.get("/admin/auth/user/").header("Location"), "/admin-access/");
  anna.get("/admin-access/");
  // The correct code redirects to /admin/. ASSERT ends the test here on failure, because every
  // later step needs the admin site.
  ASSERT_EQ(
      anna.post("/admin-access/", {{"verification_code", "pareizais-kods-123"}}).header("Location"),
      "/admin/");
  Answer index = anna.get("/admin/");
  EXPECT_EQ(index.status, 200);
  // The admin index must forbid caching.
  EXPECT_EQ(index.header("Cache-Control"), "no-store");
  EXPECT_THAT(index.body, HasSubstr("href=\"/admin/auth/user/\""));
  expect_security_headers(index, "admin index");

  // A common password re-shows the form with 200 and its message. The same data without a CSRF
  // token gets 403, and only the post with kPassword creates bob and redirects with 302.
  Answer weak =
      anna.post("/admin/auth/user/add/",
                {{"username", "bob"}, {"password1", "12345678"}, {"password2", "12345678"}});
  EXPECT_EQ(weak.status, 200);
  EXPECT_THAT(weak.body, HasSubstr("Šī parole ir pārāk bieži lietota."));
  EXPECT_EQ(
      anna.post("/admin/auth/user/add/",
                {{"username", "bob"}, {"password1", "12345678"}, {"password2", "12345678"}}, false)
          .status,
      403);  // no CSRF token
  ASSERT_EQ(anna.post("/admin/auth/user/add/",
                      {{"username", "bob"}, {"password1", kPassword}, {"password2", kPassword}})
                .status,
            302);
  // bob must appear as the text of an element in the user list's search results.
  EXPECT_THAT(anna.get("/admin/auth/user/?q=bob").body, HasSubstr(">bob<"));

  // bob logs in on the start page; the site's own login refuses him.
  Browser bob(server.port());
  // bob has a session of his own. After he passes the gate with the right code, the admin site
  // redirects him to its own login page, which says he is logged in without access.
  bob.get("/");
  ASSERT_EQ(bob.post("/", {{"username", "bob"}, {"password", kPassword}}).header("Location"),
            "/dashboard/");
  EXPECT_EQ(bob.get("/admin/").header("Location"), "/admin-access/");
  bob.get("/admin-access/");
  // This post's answer is not checked; the GET that follows shows whether the gate let bob through
  // to the site's login.
  bob.post("/admin-access/", {{"verification_code", "pareizais-kods-123"}});
  Answer to_login = bob.get("/admin/");
  EXPECT_EQ(to_login.status, 302);
  EXPECT_THAT(to_login.header("Location"), HasSubstr("/admin/login/"));
  EXPECT_THAT(bob.get(to_login.header("Location")).body,
              HasSubstr("Jūs esat pieteicies kā bob, taču jums nav piekļuves šai lapai."));
}

// The catalogue over HTTP: a price typed the Latvian way is stored and shown
// back on the edit page; a negative one is refused with its message.
TEST(ServerE2E, CatalogueItemThroughTheRealServer) {
  ServerProcess server("server-catalogue", {{"TARVELO_SERVER_TOKEN", "e2e-token"},
                                            {"ADMIN_ACCESS_CODE", std::nullopt},
                                            {"APP_BUILD_CHANNEL", std::nullopt},
                                            {"LOG_LEVEL", "WARNING"}});
  wait_until_serving(server);
  Browser browser(server.port());
  first_run_and_login(browser, server);
  // The company comes from its own pages elsewhere; here it is written directly.
  std::filesystem::path database;
  // Finds the database by file name anywhere under the data home; if several files match, the last
  // one iterated wins.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(server.data_home()))
    if (entry.path().filename() == "db.sqlite3") database = entry.path();
  ASSERT_FALSE(database.empty());
  // Adds one company row with python3's sqlite3 module, passing the database path as sys.argv[1],
  // so that a company exists before the catalogue pages are used.
  ProcessResult inserted = run_process(
      {"/usr/bin/python3", "-c",
       "import sqlite3, sys\n"
       "c = sqlite3.connect(sys.argv[1])\n"
       "c.execute(\"INSERT INTO companies_companyprofile (name, registration_number, email, "
       "created_at, updated_at) VALUES ('SIA E2E', '40003000001', 'e2e@example.lv', "
       "'2024-01-01 00:00:00', '2024-01-01 00:00:00')\")\n"
       "c.commit()\n",
       database.string()});
  ASSERT_EQ(inserted.status, 0) << inserted.output;

  Answer form = browser.get("/produkti-pakalpojumi/add/?type=goods");
  ASSERT_EQ(form.status, 200);
  // The first post sends a price of -1, which must re-show the form with its message.
  httplib::Params item = {{"item_type", "goods"},
                          {"name", "Skrūve M8"},
                          {"unit", "pcs"},
                          {"default_unit_price", "-1"},
                          {"default_vat_rate", "21"},
                          {"default_vat_category", "standard"},
                          {"default_vat_reference", ""},
                          {"is_active", "on"}};
  Answer refused = browser.post("/produkti-pakalpojumi/add/?type=goods", item);
  EXPECT_EQ(refused.status, 200);
  EXPECT_THAT(refused.body, HasSubstr("Cena nedrīkst būt negatīva."));

  // httplib::Params is a multimap, so the old price is erased before the new one is added; emplace
  // alone would send both values.
  item.erase("default_unit_price");
  // A price written the Latvian way, with a space between thousands and a decimal comma: 1 234,5
  // must come back on the edit page as 1234,50.
  item.emplace("default_unit_price", "1 234,5");
  Answer created = browser.post("/produkti-pakalpojumi/add/?type=goods", item);
  ASSERT_EQ(created.status, 302);
  // A created item redirects to its edit page, which shows the saved message.
  EXPECT_THAT(created.header("Location"), HasSubstr("/edit/"));
  Answer edit = browser.get(created.header("Location"));
  EXPECT_EQ(edit.status, 200);
  EXPECT_THAT(edit.body, HasSubstr("Kataloga ieraksts saglabāts."));
  EXPECT_THAT(edit.body, HasSubstr("value=\"1234,50\""));
  // The unit posted as pcs must come back selected as the option whose value is gab.
  EXPECT_THAT(edit.body, HasSubstr("<option value=\"gab.\" selected>gabals</option>"));
  Answer list = browser.get("/produkti-pakalpojumi/");
  EXPECT_THAT(list.body, HasSubstr("Skrūve M8"));
  for (const auto& [what, answer] : std::vector<std::pair<std::string, Answer>>{
           {"catalogue form", form}, {"catalogue edit", edit}, {"catalogue list", list}})
    expect_security_headers(answer, what);
}

// The build's channel marker beside the executable: a commercial build keeps
// the admin surface off even with an access code; the same executable pointed
// at the source tree's application folder (no marker) keeps it on.
TEST(ServerE2E, TheBuildsChannelMarkerDecidesTheAdminSurface) {
  // The marker's text must name one of the two channels; a build whose marker names neither fails
  // here.
  std::ifstream marker(std::string(TARVELO_TEST_BUILD_DIR) + "/build_channel.json");
  const std::string text((std::istreambuf_iterator<char>(marker)), {});
  ASSERT_THAT(text, ::testing::AnyOf(HasSubstr("\"commercial\""), HasSubstr("\"dev\"")));
  const bool commercial = text.find("\"commercial\"") != std::string::npos;
  ServerProcess::Env env = {{"TARVELO_SERVER_TOKEN", "e2e-token"},
                            {"ADMIN_ACCESS_CODE", "pareizais-kods-123"},
                            {"APP_BUILD_CHANNEL", std::nullopt},
                            {"LOG_LEVEL", "WARNING"}};
  // The first server keeps whatever TARVELO_APP_DIR its environment provides, and its gate must
  // not answer 404 whichever channel the marker names.
  ServerProcess source_tree("server-no-marker", env);
  wait_until_serving(source_tree);
  EXPECT_NE(Browser(source_tree.port()).get("/admin-access/").status, 404);

  // TARVELO_APP_DIR is set to nullopt for the second server.
  env["TARVELO_APP_DIR"] = std::nullopt;
  ServerProcess built("server-marker", env);
  wait_until_serving(built);
  Answer admin = Browser(built.port()).get("/admin-access/");
  // Comparing the bool with `commercial` checks both cases: a commercial build must answer 404 and
  // a dev build must not.
  EXPECT_EQ(admin.status == 404, commercial) << admin.status;
}

}  // namespace
}  // namespace tarvelo::testing
