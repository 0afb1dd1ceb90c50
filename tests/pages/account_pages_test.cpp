// The start page (first run and login), the recovery code shown once, logout
// and password recovery.
#include <gmock/gmock.h>

#include <thread>

#include "core/login_preferences.h"
#include "core/recovery_codes.h"
#include "db/database.h"
#include "page_test_home.h"
#include "support/json_file.h"

namespace tarvelo::invoice_system {
namespace {
using namespace tarvelo::testing;
using framework::QueryDict;

// Adds helpers for the first-run form, for reading the shown recovery code and for counting users.
class AccountPagesTest : public PageTest {
 protected:
  // Builds a first-run post for "anna" with matching passwords. Tests change single fields with
  // set so that one check fails at a time.
  QueryDict first_run_form(const std::string& folder) {
    return {{"username", "anna"},
            {"password1", kPassword},
            {"password2", kPassword},
            {"documents_folder", folder},
            {"action", "save_document_folder"}};
  }
  // Returns the text between the marker and the next "<": "data-recovery-code>ABC</code>" gives
  // "ABC". It returns an empty string when the marker is missing, which the length checks then
  // reject.
  std::string recovery_code_on_page(const std::string& body) {
    auto start = body.find("data-recovery-code>");
    if (start == std::string::npos) return {};
    start += std::string("data-recovery-code>").size();
    return body.substr(start, body.find('<', start) - start);
  }
  // COUNT(*) always yields one row, so the result of query_one can be dereferenced.
  long long user_count() {
    return db::connection().query_one("SELECT COUNT(*) FROM auth_user")->get_int(0);
  }
};

TEST_F(AccountPagesTest, FirstRunCreatesTheAdministratorAndShowsTheCodeOnce) {
  framework::Response page = client_->get("/");
  EXPECT_EQ(page.status, 200);
  EXPECT_THAT(page.body, HasSubstr("name=\"password2\""));
  EXPECT_THAT(page.body, HasSubstr("name=\"documents_folder\""));
  EXPECT_THAT(page.body, Not(HasSubstr("last-successful-username-options\"")));

  // With the CSRF token withheld, the same post is refused with 403. The token is sent again for
  // every request after it.
  client_->send_csrf_token(false);
  EXPECT_EQ(client_->post("/", first_run_form((root_ / "Dokumenti").string())).status, 403);
  client_->send_csrf_token(true);

  // Success redirects to the page that shows the recovery code, not to the dashboard.
  framework::Response created = client_->post("/", first_run_form((root_ / "Dokumenti").string()));
  ASSERT_EQ(created.status, 302);
  EXPECT_EQ(created.header("Location"), "/password-recovery/code/");
  framework::User anna = *framework::find_user_by_username("anna");
  EXPECT_TRUE(anna.is_staff);
  EXPECT_TRUE(anna.is_superuser);
  // The chosen folder is saved together with the account.
  EXPECT_EQ(core::get_documents_folder(), root_ / "Dokumenti");

  framework::Response shown = client_->get("/password-recovery/code/");
  ASSERT_EQ(shown.status, 200);
  EXPECT_THAT(shown.body, HasSubstr("Pirmais administrators izveidots."));
  EXPECT_EQ(shown.header("Cache-Control"), "no-store");
  std::string code = recovery_code_on_page(shown.body);
  // Only the length of the code is pinned here; its value is then checked against the stored
  // record.
  ASSERT_EQ(code.size(), 43u);
  EXPECT_TRUE(core::find_recovery_code(anna.id)->verify(code));
  // The plain code never reaches the session table.
  for (const db::Row& row : db::connection().query("SELECT session_data FROM sessions_session"))
    EXPECT_THAT(row.get_text(0), Not(HasSubstr(code)));

  // A second visit finds no code to show and sends the user to the start page.
  framework::Response again = client_->get("/password-recovery/code/");
  EXPECT_EQ(again.status, 302);
  EXPECT_EQ(again.header("Location"), "/");
  // The administrator is not logged in: the start page is now the login form.
  framework::Response login = client_->get("/");
  EXPECT_THAT(login.body, HasSubstr("Pieslēgties"));
  EXPECT_THAT(login.body, Not(HasSubstr("name=\"password2\"")));
}

// A folder under tmp is refused with the reason and the typed folder is echoed back. Neither a
// user nor a documents folder is saved.
TEST_F(AccountPagesTest, FirstRunWithARefusedFolderCreatesNobody) {
  std::string folder = (root_ / "tmp" / "docs").string();
  framework::Response page = client_->post("/", first_run_form(folder));
  EXPECT_EQ(page.status, 200);
  EXPECT_THAT(page.body,
              HasSubstr("Izvēlies lietotāja profila dokumentu mapi, nevis Program Files, "
                        "pagaidu vai cache mapi."));
  EXPECT_THAT(page.body, HasSubstr("value=\"" + folder + "\""));
  EXPECT_EQ(user_count(), 0);
  EXPECT_FALSE(core::has_configured_documents_folder());

  // Without a folder and without the default action the choice is missing.
  page = client_->post("/", first_run_form(""));
  EXPECT_THAT(page.body,
              HasSubstr("Izvēlies dokumentu saglabāšanas mapi vai izmanto noklusēto mapi."));
  EXPECT_EQ(user_count(), 0);
}

TEST_F(AccountPagesTest, FirstRunRefusesFolderAndNameTextsThatAreNoTextOrTooLong) {
  const std::string base = root_.string();
  struct Case {
    std::string what;
    std::string username;
    std::string folder;
    std::string message;
  } cases[] = {
      {"long folder name", "anna", base + "/" + std::string(300, 'x'),
       "Dokumentu mapes ceļš ir pārāk garš."},
      {"folder not UTF-8", "anna", base + "/stray\xc4/docs",
       "Dokumentu mapes ceļš nav derīgs teksts."},
      {"NUL in the folder", "anna", base + "/stray" + std::string(1, '\0') + "/docs",
       "Dokumentu mapes ceļš nav derīgs teksts."},
      {"user name not UTF-8", "anna\xff", base + "/stray", "Vērtība nav derīgs UTF-8 teksts."},
      {"the program's exports folder", "anna",
       (home_ / "profiles/default/exports/stray").string(),
       "Dokumentu mape nevar būt programmas eksporta mape vai mape tajā"},
  };
  // Each case changes only the folder or the user name, so the refusal comes from that one field.
  for (const Case& c : cases) {
    QueryDict form = first_run_form(c.folder);
    form.set("username", c.username);
    framework::Response page = client_->post("/", form);
    EXPECT_EQ(page.status, 200) << c.what;
    EXPECT_THAT(page.body, HasSubstr(c.message)) << c.what;
    EXPECT_EQ(user_count(), 0) << c.what;
    EXPECT_FALSE(core::has_configured_documents_folder()) << c.what;
    // No entry named with "stray" may appear directly in root_, so a refused folder is not created
    // on disk, not even in part.
    for (const auto& entry : std::filesystem::directory_iterator(root_))
      EXPECT_THAT(entry.path().filename().string(), Not(HasSubstr("stray"))) << c.what;
  }
}

TEST_F(AccountPagesTest, InvalidAccountDataIsShownBeforeTheFolderIsLookedAt) {
  QueryDict form = first_run_form((root_ / "Dokumenti").string());
  form.set("password2", "Cits-kalns-2024");
  framework::Response page = client_->post("/", form);
  EXPECT_THAT(page.body, HasSubstr("Pārbaudi lietotājvārdu un paroli."));
  EXPECT_THAT(page.body, HasSubstr("nesakrīt."));
  // The refused post leaves no Dokumenti folder behind, so the folder is only made once the
  // account data passes.
  EXPECT_FALSE(std::filesystem::exists(root_ / "Dokumenti"));
  // Everything typed comes back but the passwords.
  EXPECT_THAT(page.body, HasSubstr("value=\"" + (root_ / "Dokumenti").string() + "\""));
  EXPECT_THAT(page.body, HasSubstr("value=\"anna\""));
  EXPECT_THAT(page.body, Not(HasSubstr(kPassword)));
  EXPECT_THAT(page.body, Not(HasSubstr("Cits-kalns-2024")));

  // An all-digit password of eight characters is refused too: the field is marked is-invalid and
  // no user is made.
  form = first_run_form((root_ / "Dokumenti").string());
  form.set("password1", "12345678");
  form.set("password2", "12345678");
  page = client_->post("/", form);
  EXPECT_THAT(page.body, HasSubstr("is-invalid"));
  EXPECT_EQ(user_count(), 0);
}

TEST_F(AccountPagesTest, TwoFirstRunPostsAtOnceMakeOneAdministrator) {
  framework::TestClient second(*dispatcher_);
  prime(second);
  QueryDict form_a = first_run_form((root_ / "A").string());
  QueryDict form_b = first_run_form((root_ / "B").string());
  form_b.set("username", "janis");
  int status_a = 0, status_b = 0;
  // The two posts run on separate threads through separate clients, so both may find no user yet.
  std::thread a([&] {
    status_a = client_->post("/", form_a).status;
    // Each thread closes its own thread's database connection before it ends.
    db::close_thread_connection();
  });
  std::thread b([&] {
    status_b = second.post("/", form_b).status;
    db::close_thread_connection();
  });
  a.join();
  b.join();
  // The loser either waited for the winner's transaction (redirect home) or came
  // after it and was read as a failed login (the login form again).
  EXPECT_THAT(std::vector<int>({status_a, status_b}), ::testing::Contains(302));
  // No other status is allowed, so neither post may end in an error page.
  for (int status : {status_a, status_b}) EXPECT_TRUE(status == 302 || status == 200) << status;
  // Whatever the timing, only one account exists afterwards.
  EXPECT_EQ(user_count(), 1);
}

TEST_F(AccountPagesTest, LoginOffersTheLastNameAndRemembersIt) {
  make_user("anna");
  store_folder();
  // The stored last name appears as an option of the login form's datalist.
  core::save_last_successful_username("anna");
  framework::Response page = client_->get("/");
  EXPECT_THAT(page.body, HasSubstr("list=\"last-successful-username-options\""));
  EXPECT_THAT(page.body, HasSubstr("<option value=\"anna\">"));

  // A wrong password is answered with 200, the login form again and a general message.
  framework::Response wrong = client_->post("/", {{"username", "anna"}, {"password", "nepareiza"}});
  EXPECT_EQ(wrong.status, 200);
  EXPECT_THAT(wrong.body, HasSubstr("Pārbaudi lietotājvārdu un paroli."));

  // A second user logs in, and his name then replaces anna as the last successful one.
  make_user("janis");
  framework::Response ok = client_->post("/", {{"username", "janis"}, {"password", kPassword}});
  EXPECT_EQ(ok.status, 302);
  EXPECT_EQ(ok.header("Location"), "/dashboard/");
  EXPECT_EQ(core::get_last_successful_username(), "janis");
  framework::Response dashboard = client_->get("/dashboard/");
  EXPECT_EQ(dashboard.status, 200);
  EXPECT_THAT(dashboard.body, HasSubstr("Pieslēgšanās veiksmīga."));
  EXPECT_THAT(dashboard.body, HasSubstr("data-nav=\"settings\""));
  // Logged in, the start page leads to the dashboard.
  EXPECT_EQ(client_->get("/").header("Location"), "/dashboard/");
}

TEST_F(AccountPagesTest, LogoutIsPostOnly) {
  log_in();
  // A GET is answered with 405 and Allow: POST, so following a link cannot log the user out.
  framework::Response get = client_->get("/logout/");
  EXPECT_EQ(get.status, 405);
  EXPECT_EQ(get.header("Allow"), "POST");
  framework::Response out = client_->post("/logout/");
  EXPECT_EQ(out.status, 302);
  EXPECT_EQ(out.header("Location"), "/");
  // The logout message shows on the start page after the redirect.
  EXPECT_THAT(client_->get("/").body, HasSubstr("Izrakstīšanās veiksmīga."));
  // The session is gone, so the dashboard sends the user back to the start page.
  EXPECT_EQ(client_->get("/dashboard/").header("Location"), "/");
}

TEST_F(AccountPagesTest, PasswordRecoveryReplacesTheCode) {
  framework::User anna = make_user("Anna");
  store_folder();
  std::string old_code = core::create_or_rotate_recovery_code(anna);
  const std::string refused =
      "Atjaunošanas kods nav derīgs. Pārbaudi, vai ievadīts pēdējais saglabātais kods.";

  // An unknown user and a wrong code get the very same refusal, so the page does not tell which
  // part was wrong.
  for (const auto& [name, code] : std::vector<std::pair<std::string, std::string>>{
           {"nobody", old_code}, {"anna", old_code + "x"}}) {
    framework::Response page =
        client_->post("/password-recovery/", {{"username", name}, {"recovery_code", code}});
    EXPECT_THAT(page.body, HasSubstr(refused)) << name;
  }
  // Without a verified code, the reset page sends the user back to the recovery form.
  framework::Response without = client_->get("/password-recovery/reset/");
  EXPECT_EQ(without.header("Location"), "/password-recovery/");

  // The user name matches regardless of case ("ANNA" for "Anna"), and blanks around the code are
  // ignored.
  framework::Response accepted = client_->post(
      "/password-recovery/", {{"username", "ANNA"}, {"recovery_code", " " + old_code + " "}});
  ASSERT_EQ(accepted.header("Location"), "/password-recovery/reset/");
  // Mismatched new passwords keep the user on the reset form.
  framework::Response differ = client_->post(
      "/password-recovery/reset/", {{"new_password1", "Jauns-kalns-77"}, {"new_password2", "x"}});
  EXPECT_THAT(differ.body, HasSubstr("Paroles nesakrīt."));
  framework::Response reset =
      client_->post("/password-recovery/reset/",
                    {{"new_password1", "Jauns-kalns-77"}, {"new_password2", "Jauns-kalns-77"}});
  // A successful reset moves on to show a newly made recovery code.
  ASSERT_EQ(reset.header("Location"), "/password-recovery/code/");
  framework::Response shown = client_->get("/password-recovery/code/");
  EXPECT_THAT(shown.body, HasSubstr("Parole atjaunota. Saglabā jauno atjaunošanas kodu."));
  std::string new_code = recovery_code_on_page(shown.body);
  ASSERT_EQ(new_code.size(), 43u);

  EXPECT_TRUE(framework::authenticate("Anna", "Jauns-kalns-77"));
  // The reset rotates the code, so the old one no longer verifies.
  EXPECT_FALSE(core::find_recovery_code(anna.id)->verify(old_code));
  EXPECT_TRUE(core::find_recovery_code(anna.id)->verify(new_code));
  // The reset session is used up; the user is not logged in.
  EXPECT_EQ(client_->get("/password-recovery/reset/").header("Location"), "/password-recovery/");
  EXPECT_EQ(client_->get("/dashboard/").header("Location"), "/");
}

}  // namespace
}  // namespace tarvelo::invoice_system
