// Users, login and logout on the session.
#include "framework/auth.h"

#include <gtest/gtest.h>

#include "db/database.h"
#include "fixture.h"
#include "framework/auth_forms.h"
#include "framework/messages.h"
#include "framework/session_store.h"
#include "framework/templates.h"
#include "support/crypto.h"

namespace tarvelo::framework {
namespace {

// Each test gets a fresh site with user anna and four pages. The tests reach login, logout and the
// session through these pages, or through force_login and set_password.
class AuthTest : public ::testing::Test {
 protected:
  AuthTest() : site("auth") {
    // The stored record is kept because force_login and set_password take it. The positional
    // NewUser sets two trailing true flags that the designated-initializer call in
    // AuthenticateChecksNameAndPassword leaves at their defaults.
    anna = create_user(NewUser{"anna", "Gar4s-Parole!", "", "", "", true, true});
    Router& r = site.router();
    // Answers 401 "no" when authenticate returns nothing. Otherwise it writes a cart value into
    // the session before calling login, so login runs on a session that already holds data.
    r.add("login/", "login", [](Request& request) {
      auto user = authenticate(request.form.value("username"), request.form.value("password"));
      if (!user) return Response::text("no", 401);
      request.session.set("cart", "kept");
      login(request, *user);
      return Response::text("ok");
    });
    r.add("logout/", "logout", [](Request& request) {
      logout(request);
      return Response::text("bye");
    });
    // The tests observe whether a sessionid cookie still logs someone in through this page: it
    // shows the user name or "anonymous".
    r.add("whoami/", "whoami", [](Request& request) {
      return Response::text(request.user ? request.user->username : "anonymous");
    });
    // Writing to the session makes the anonymous visitor get a stored session and a sessionid
    // cookie, which the login test needs so it can compare keys before and after.
    r.add("remember/", "remember", [](Request& request) {
      request.session.set("note", "x");
      return Response::text("noted");
    });
  }
  testing::FrameworkSite site;
  User anna;
};

// The name match is case sensitive: "Anna" fails even with the right password. A second
// create_user with an existing name throws UserExistsError whatever the password.
TEST_F(AuthTest, AuthenticateChecksNameAndPassword) {
  EXPECT_TRUE(authenticate("anna", "Gar4s-Parole!"));
  EXPECT_FALSE(authenticate("anna", "wrong"));
  EXPECT_FALSE(authenticate("Anna", "Gar4s-Parole!"));
  EXPECT_FALSE(authenticate("nobody", "Gar4s-Parole!"));
  // Only the argon2id prefix is checked, not the whole stored string.
  EXPECT_NE(anna.password_hash.find("$argon2id$"), std::string::npos);
  EXPECT_THROW(
      create_user(NewUser{
          .username = "anna", .password = "x", .first_name = "", .last_name = "", .email = ""}),
      UserExistsError);
  EXPECT_TRUE(any_user_exists());
}

TEST_F(AuthTest, LoginChangesTheSessionKeyAndLogoutClearsIt) {
  TestClient client = site.client();
  client.get("/remember/");  // an anonymous session exists first
  std::string before = client.cookie("sessionid");
  ASSERT_FALSE(before.empty());
  // A known 43-character CSRF cookie is planted so the test can see that login replaced it. 43 is
  // the token length the CSRF tests expect.
  client.set_cookie("csrftoken", std::string(43, 'a'));

  EXPECT_EQ(client.post("/login/", {{"username", "anna"}, {"password", "Gar4s-Parole!"}}).body,
            "ok");
  std::string after = client.cookie("sessionid");
  EXPECT_NE(after, before);
  EXPECT_NE(client.cookie("csrftoken"), std::string(43, 'a'));  // rotated at login
  Session old;
  // The pre-login key no longer loads at all, so login deleted the anonymous session instead of
  // leaving it behind.
  EXPECT_FALSE(load_session(before, old));
  EXPECT_EQ(client.get("/whoami/").body, "anna");
  // The table holds a hash of the key: a copy of the database logs nobody in.
  db::Rows keys = db::connection().query("SELECT session_key FROM sessions_session");
  // Exactly one row remains, so the anonymous session was replaced and not kept alongside the new
  // one.
  ASSERT_EQ(keys.size(), 1u);
  // The row holds sha256_hex of the cookie value, not the cookie itself.
  EXPECT_EQ(keys.front().get_text(0), support::sha256_hex(after));

  EXPECT_EQ(client.post("/logout/").body, "bye");
  // Logout empties the cookie and deletes the row: the old key no longer loads, and the next
  // request is anonymous.
  EXPECT_TRUE(client.cookie("sessionid").empty());
  Session gone;
  EXPECT_FALSE(load_session(after, gone));
  EXPECT_EQ(client.get("/whoami/").body, "anonymous");
}

TEST_F(AuthTest, NewPasswordEndsOtherSessions) {
  TestClient client = site.client();
  // force_login skips the login page, so only set_password's own effect on existing sessions is
  // tested.
  client.force_login(anna);
  EXPECT_EQ(client.get("/whoami/").body, "anna");
  // Called directly, outside any request, yet the client's next request is already anonymous.
  set_password(anna.id, "Cita-Parole-42");
  EXPECT_EQ(client.get("/whoami/").body, "anonymous");
  EXPECT_TRUE(authenticate("anna", "Cita-Parole-42"));
}

TEST_F(AuthTest, SessionsSurviveANewDispatcher) {
  TestClient client = site.client();
  client.force_login(anna);
  // A second dispatcher shares only the config and the database with the first. Accepting the
  // copied cookie shows that sessions live in the database, not in a dispatcher.
  Dispatcher again(site.config);
  install_standard_middleware(again);
  again.router().add("whoami/", "whoami", [](Request& request) {
    return Response::text(request.user ? request.user->username : "anonymous");
  });
  TestClient other(again);
  other.set_cookie("sessionid", client.cookie("sessionid"));
  EXPECT_EQ(other.get("/whoami/").body, "anna");
}

// The flash is added after logout in the same request, so it must survive the session rotation and
// reach the redirect target.
TEST_F(AuthTest, MessageFlashedAtLogoutReachesTheNextPage) {
  site.router().add("bye/", "bye", [](Request& request) {
    logout(request);
    flash_success(request, "Izrakstīšanās veiksmīga.");
    return Response::redirect("/page/");
  });
  site.router().add("page/", "page", [](Request& request) { return render(request, "page.html"); });
  TestClient client = site.client();
  client.force_login(anna);
  std::string logged_in = client.cookie("sessionid");
  // The checked body is page.html's message list, which only /page/ renders, so with true the
  // client ends on the redirect target.
  Response r = client.get("/bye/", true);
  EXPECT_NE(r.body.find("[success:Izrakstīšanās veiksmīga.]"), std::string::npos) << r.body;
  // The cookie changed and whoami is anonymous, yet the message arrived: logout rotated the
  // session and carried the flash over.
  EXPECT_NE(client.cookie("sessionid"), logged_in);
  EXPECT_EQ(client.get("/whoami/").body, "anonymous");
}

// A wrong password gives exactly one non-field error. A username padded with spaces still
// authenticates, so the form trims it.
TEST_F(AuthTest, StandardLoginAndCreationForms) {
  Form login = login_form();
  login.bind(QueryDict{{"username", "anna"}, {"password", "nepareiza"}});
  EXPECT_FALSE(authenticate_login_form(login));
  EXPECT_EQ(login.non_field_errors().size(), 1u);
  Form good = login_form();
  good.bind(QueryDict{{"username", " anna "}, {"password", "Gar4s-Parole!"}});
  ASSERT_TRUE(authenticate_login_form(good));

  // One row per user_creation_form check: field names where the first error lands, and message is
  // the exact text expected there.
  struct Case {
    const char* username;
    const char* p1;
    const char* p2;
    const char* field;  // the field with the first error, "" when valid
    const char* message;
  };
  // Rows after the first: duplicate name, a name with a space, mismatched passwords, a password
  // built from the name, and an all-digit password. The three password rules report on password2.
  const Case cases[] = {
      {"janis", "Kaln4-Saule-Upe", "Kaln4-Saule-Upe", "", ""},
      {"anna", "Kaln4-Saule-Upe", "Kaln4-Saule-Upe", "username",
       "Lietotājs ar šādu lietotājvārdu jau eksistē."},
      {"jā nis", "Kaln4-Saule-Upe", "Kaln4-Saule-Upe", "username",
       "Ievadiet derīgu lietotājvārdu: tajā var būt tikai burti, cipari un @/./+/-/_ rakstzīmes."},
      {"janis", "Kaln4-Saule-Upe", "Kaln4-Saule-Upx", "password2", "Abi paroles lauki nesakrīt."},
      {"janis", "janis123", "janis123", "password2", "Parole ir pārāk līdzīga lietotājvārdam."},
      {"janis", "12345678", "12345678", "password2", "Šī parole ir pārāk bieži lietota."},
  };
  for (const Case& c : cases) {
    Form form = user_creation_form();
    form.bind(QueryDict{{"username", c.username}, {"password1", c.p1}, {"password2", c.p2}});
    // An empty field string marks the row that must validate.
    if (!*c.field) {
      EXPECT_TRUE(form.is_valid()) << c.username;
      // The plain password1 value is passed to the new user unchanged.
      EXPECT_EQ(new_user_from_form(form).password, c.p1);
      continue;
    }
    EXPECT_FALSE(form.is_valid()) << c.username << " " << c.p2;
    // ASSERT stops this row before front() runs on an empty error list.
    ASSERT_FALSE(form.errors(c.field).empty()) << c.username << " " << c.p2;
    EXPECT_EQ(form.errors(c.field).front(), c.message);
  }
}

}  // namespace
}  // namespace tarvelo::framework
