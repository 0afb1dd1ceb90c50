// The local-login rule: exempt paths, anonymous users, the documents-folder
// set-up, and every answer's security headers.
#include <gmock/gmock.h>

#include "framework/server_proof.h"
#include "invoice_system/local_login.h"
#include "page_test_home.h"

namespace tarvelo::invoice_system {
namespace {
using namespace tarvelo::testing;

// Each row gives a path, a method and whether the user is logged in, plus whether is_login_exempt
// must let the request through. The rows show that "/" is exempt even for POST. "/terms/" is
// exempt for GET and HEAD but not for POST. "/updates/startup-check/" is exempt only for an
// anonymous user.
TEST(LocalLoginExemptions, PathTable) {
  struct Case {
    const char* path;
    const char* method;
    bool authenticated;
    bool exempt;
  } cases[] = {
      {"/", "POST", false, true},
      {"/x/", "GET", false, false},
      {"/static/css/app.css", "GET", false, true},
      {"/media/a.png", "GET", true, true},
      {"/favicon.ico", "GET", false, true},
      {"/logout/", "POST", true, true},
      {"/password-recovery/reset/", "POST", false, true},
      {"/settings/document-folder/", "POST", true, true},
      {"/settings/", "GET", true, false},
      {"/terms/", "GET", false, true},
      {"/terms/", "HEAD", false, true},
      {"/terms/", "POST", false, false},
      {"/privacy-policy/", "OPTIONS", false, true},
      {"/updates/startup-check/", "GET", false, true},
      {"/updates/startup-check/", "GET", true, false},
      {"/admin-access/", "GET", false, false},
  };
  for (const Case& c : cases) {
    // The streamed method, path and login flag name the failing row, because one test covers the
    // whole table.
    EXPECT_EQ(is_login_exempt(c.path, c.method, c.authenticated), c.exempt)
        << c.method << " " << c.path << " " << c.authenticated;
  }
}

class LocalLoginTest : public PageTest {};

// An anonymous user gets only the exempt pages. The same "/terms/" path answers 200 to GET but
// redirects to "/" on POST, because exemption depends on the method.
TEST_F(LocalLoginTest, AnonymousUsersGoToTheStartPage) {
  make_user("anna");
  EXPECT_EQ(client_->get("/terms/").status, 200);
  framework::Response post = client_->post("/terms/");
  EXPECT_EQ(post.status, 302);
  EXPECT_EQ(post.header("Location"), "/");
  // "/no-such-page/" also gets 302 rather than 404, so the login rule answers before any route
  // lookup does.
  for (const char* path : {"/dashboard/", "/settings/", "/system-info/", "/no-such-page/"}) {
    framework::Response r = client_->get(path);
    EXPECT_EQ(r.status, 302) << path;
    EXPECT_EQ(r.header("Location"), "/") << path;
  }
  EXPECT_EQ(client_->get("/static/css/app.css").status, 200);
}

// make_user and force_login are used here instead of log_in, so no documents folder is stored and
// every other page redirects to the folder set-up.
TEST_F(LocalLoginTest, WithoutADocumentsFolderOnlyTheSetUpIsReachable) {
  client_->force_login(make_user("anna"));
  for (const char* path : {"/dashboard/", "/settings/", "/payments/"}) {
    framework::Response r = client_->get(path);
    EXPECT_EQ(r.header("Location"), "/settings/document-folder/") << path;
  }
  EXPECT_EQ(client_->get("/settings/document-folder/").status, 200);
  EXPECT_EQ(client_->get("/static/js/app.js").status, 200);
  // Recovery pages are exempt (and send a logged-in user to the dashboard).
  EXPECT_EQ(client_->get("/password-recovery/").header("Location"), "/dashboard/");
  // Logging out still works without a folder, so the user is never stuck on the set-up page.
  EXPECT_EQ(client_->post("/logout/").header("Location"), "/");
}

// The answers cover a 200 page, a 404, a static file, the logout answer and, below, a 400. The
// headers must appear on every status, not only on rendered pages.
TEST_F(LocalLoginTest, EveryAnswerCarriesTheSecurityHeaders) {
  log_in();
  std::vector<framework::Response> answers = {
      client_->get("/dashboard/"), client_->get("/nothing/"), client_->get("/static/css/app.css"),
      client_->get("/logout/")};
  // An unaccepted Host header makes the dashboard answer 400, and that refusal must still carry
  // the headers.
  client_->set_header("Host", "evil.example");
  framework::Response bad_host = client_->get("/dashboard/");
  EXPECT_EQ(bad_host.status, 400);
  answers.push_back(bad_host);
  for (const framework::Response& r : answers) {
    EXPECT_EQ(r.header("X-Content-Type-Options"), "nosniff") << r.status;
    EXPECT_EQ(r.header("X-Frame-Options"), "DENY") << r.status;
    EXPECT_EQ(r.header("Referrer-Policy"), "same-origin") << r.status;
    // The policy only needs to contain default-src 'self', so other directives may be added
    // without breaking this check.
    EXPECT_THAT(std::string(r.header("Content-Security-Policy")), HasSubstr("default-src 'self'"));
  }
}

// Adds TARVELO_SERVER_TOKEN to the environment entries the base fixture takes, giving the server a
// known secret to prove.
class ServerTokenTest : public PageTest {
  std::map<std::string, std::optional<std::string>> extra_environment() override {
    return {{"TARVELO_SERVER_TOKEN", "run-token-123"}};
  }
};

// The proof header equals server_proof of the token and the challenge cookie, on a page and on a
// 404 alike. After clear_cookies there is no challenge, so the header comes back empty.
TEST_F(ServerTokenTest, EveryAnswerToTheWindowCarriesTheProofOfTheLaunchersSecret) {
  client_->set_cookie(framework::SERVER_CHALLENGE_COOKIE, "challenge-1");
  const std::string proof = framework::server_proof("run-token-123", "challenge-1");
  EXPECT_EQ(client_->get("/").header(framework::SERVER_PROOF_HEADER), proof);
  EXPECT_EQ(client_->get("/nothing/").header(framework::SERVER_PROOF_HEADER), proof);
  client_->clear_cookies();
  EXPECT_EQ(client_->get("/").header(framework::SERVER_PROOF_HEADER), "");
}

}  // namespace
}  // namespace tarvelo::invoice_system
