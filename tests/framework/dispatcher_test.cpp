// The dispatcher with the standard chain: error answers, the Host check and
// the headers every answer carries.
#include "framework/dispatcher.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "db/error.h"
#include "fixture.h"
#include "framework/disk_full.h"
#include "framework/errors.h"
#include "framework/server_proof.h"

namespace tarvelo::framework {
namespace {

// Routes cover each failure kind: an uncaught exception, Http404, SuspiciousOperation, a POST-only
// route and a full-disk OperationalError. The server token and allowed hosts are set before the
// dispatcher is built.
class DispatcherTest : public ::testing::Test {
 protected:
  DispatcherTest() : site("dispatcher") {
    site.config.server_token = "run-token-123";
    // The leading-dot entry matches both example.org and its subdomains, as
    // HostCheckFollowsAllowedHosts shows.
    site.config.allowed_hosts = {"127.0.0.1", "localhost", ".example.org"};
    Router& r = site.router();
    r.add("", "home", [](Request&) { return Response::html("home"); });
    r.add("boom/", "boom", [](Request&) -> Response { throw std::runtime_error("kaboom"); });
    r.add("missing/", "missing", [](Request&) -> Response { throw Http404("no such invoice"); });
    r.add("unsafe/", "unsafe",
          [](Request&) -> Response { throw SuspiciousOperation("path escapes"); });
    r.add("logout/", "logout", [](Request&) { return Response::redirect("/"); }).methods({"POST"});
    r.add("full/", "full", [](Request&) -> Response {
      throw db::OperationalError(SQLITE_FULL, SQLITE_FULL, "database or disk is full");
    });
  }
  testing::FrameworkSite site;
};

// Every answer must carry nosniff, a same-origin referrer policy, DENY framing, and a CSP with
// default-src 'self' and no unsafe-inline.
void expect_security_headers(const Response& r, const std::string& what) {
  EXPECT_EQ(r.header("X-Content-Type-Options"), "nosniff") << what;
  EXPECT_EQ(r.header("Referrer-Policy"), "same-origin") << what;
  EXPECT_EQ(r.header("X-Frame-Options"), "DENY") << what;
  EXPECT_NE(r.header("Content-Security-Policy").find("default-src 'self'"), std::string_view::npos)
      << what;
  EXPECT_EQ(r.header("Content-Security-Policy").find("unsafe-inline"), std::string_view::npos)
      << what;
  // The launcher's window sent its challenge: the answer proves the server
  // knows this run's secret, which itself is never sent.
  EXPECT_EQ(r.header(SERVER_PROOF_HEADER), server_proof("run-token-123", "window-challenge"))
      << what;
  // No header value may contain the raw token.
  for (const auto& [name, value] : r.headers.fields())
    EXPECT_EQ(value.find("run-token-123"), std::string::npos) << name << " " << what;
}

// Error answers get the same headers as success: 404 for an unknown route or Http404, 405, 500,
// 400 for SuspiciousOperation, 403 from CSRF, and 400 for a bad Host.
TEST_F(DispatcherTest, EveryAnswerCarriesSecurityHeadersAndTheServersProof) {
  TestClient client = site.client();
  // The challenge cookie must be present for the proof header to be computed.
  client.set_cookie(SERVER_CHALLENGE_COOKIE, "window-challenge");
  struct Case {
    const char* method;
    const char* path;
    int status;
  };
  const Case cases[] = {{"GET", "/", 200},         {"GET", "/nope/", 404},
                        {"GET", "/logout/", 405},  {"GET", "/boom/", 500},
                        {"GET", "/missing/", 404}, {"GET", "/unsafe/", 400},
                        {"POST", "/logout/", 403}};  // no CSRF cookie yet
  for (const Case& c : cases) {
    Response r = client.request(c.method, c.path);
    EXPECT_EQ(r.status, c.status) << c.method << " " << c.path;
    expect_security_headers(r, std::string(c.method) + " " + c.path);
  }
  // A refused Host is also answered with the security headers.
  client.set_header("Host", "evil.example");
  Response bad_host = client.get("/");
  EXPECT_EQ(bad_host.status, 400);
  expect_security_headers(bad_host, "bad host");
}

TEST_F(DispatcherTest, MethodNotAllowedNamesTheAllowedMethods) {
  Response r = site.client().get("/logout/");
  EXPECT_EQ(r.status, 405);
  // The Allow header lists the route's methods, here only POST.
  EXPECT_EQ(r.header("Allow"), "POST");
}

TEST_F(DispatcherTest, HostCheckFollowsAllowedHosts) {
  TestClient client = site.client();
  // Matching ignores the port and letter case and accepts a trailing dot. A host that only starts
  // with an allowed name, a double port, or a space is refused with 400.
  const std::pair<const char*, int> cases[] = {
      {"127.0.0.1:8765", 200},     {"LOCALHOST", 200},       {"localhost.", 200},
      {"example.org", 200},        {"a.example.org", 200},   {"evil.com", 400},
      {"127.0.0.1.evil.com", 400}, {"127.0.0.1:80:80", 400}, {"bad host", 400}};
  for (const auto& [host, status] : cases) {
    client.set_header("Host", host);
    EXPECT_EQ(client.get("/").status, status) << host;
  }
}

TEST_F(DispatcherTest, ErrorRendererAnswersUnlessDebugging) {
  site.dispatcher().set_error_renderer(
      [](Request& request, int status, std::string_view) -> std::optional<Response> {
        // Returning nullopt hands the status back to the built-in page.
        if (status != 404) return std::nullopt;
        return Response::html("Lapa nav atrasta: " + request.path);
      });
  Response r = site.client().get("/nope/");
  EXPECT_EQ(r.status, 404);
  EXPECT_EQ(r.body, "Lapa nav atrasta: /nope/");
  // Other statuses fall back to the plain page, which never shows the reason.
  Response boom = site.client().get("/boom/");
  EXPECT_EQ(boom.status, 500);
  // Without debug the exception text stays out of the body.
  EXPECT_EQ(boom.body.find("kaboom"), std::string::npos);
  EXPECT_NE(boom.body.find("Sistēmas kļūda"), std::string::npos);
}

TEST_F(DispatcherTest, AFullDiskIsSaidSoAndIsNoServerError) {
  // A full disk gets kDiskFullStatus and its own message, never 500 or the SQLite text.
  Response plain = site.client().get("/full/");
  EXPECT_EQ(plain.status, kDiskFullStatus);
  EXPECT_NE(plain.body.find(kDiskFullMessage), std::string::npos);
  EXPECT_EQ(plain.body.find("database or disk is full"), std::string::npos);

  int rendered = 0;
  site.dispatcher().set_error_renderer(
      [&](Request&, int status, std::string_view) -> std::optional<Response> {
        // The custom renderer is also asked for the disk-full status, and its page is used.
        rendered = status;
        return Response::html("lapa");
      });
  EXPECT_EQ(site.client().get("/full/").status, kDiskFullStatus);
  EXPECT_EQ(rendered, kDiskFullStatus);
}

TEST(DispatcherDebugTest, DiagnosticPagesShowTheReason) {
  testing::FrameworkSite site("dispatcher-debug");
  // With debug on, the 500 page shows the exception text.
  site.config.debug = true;
  site.router().add("boom/", "boom",
                    [](Request&) -> Response { throw std::runtime_error("kaboom"); });
  Response r = site.client().get("/boom/");
  EXPECT_EQ(r.status, 500);
  EXPECT_NE(r.body.find("kaboom"), std::string::npos);
}

TEST(RequestTest, MalformedTargetsAreSuspicious) {
  // A target must start with '/'. An encoded NUL byte and an invalid UTF-8 byte are refused.
  EXPECT_THROW(make_request("GET", "no-slash"), SuspiciousOperation);
  EXPECT_THROW(make_request("GET", "/a%00b"), SuspiciousOperation);
  EXPECT_THROW(make_request("GET", "/a%ffb"), SuspiciousOperation);
  // The method is uppercased and the path is percent-decoded as UTF-8. For the repeated key a,
  // value() returns the last value, 2, while get_all returns both. '+' decodes to a space.
  Request r = make_request("get", "/l%C4%ABgums/?a=1&b=x+y&a=2");
  EXPECT_EQ(r.method, "GET");
  EXPECT_EQ(r.path, "/līgums/");
  EXPECT_EQ(r.query.value("a"), "2");
  EXPECT_EQ(r.query.get_all("a").size(), 2u);
  EXPECT_EQ(r.query.value("b"), "x y");
}

}  // namespace
}  // namespace tarvelo::framework
