// CSRF: the token and the Origin/Referer check on unsafe methods.
#include <gtest/gtest.h>

#include "fixture.h"
#include "framework/templates.h"

namespace tarvelo::framework {
namespace {

// Only one page, form/, which renders page.html titled with the request method. GET and POST both
// reach it, so any 403 comes from the CSRF layer.
class CsrfTest : public ::testing::Test {
 protected:
  CsrfTest() : site("csrf") {
    // page.html emits csrf_input with triple braces, so the hidden field appears unescaped in the
    // body.
    site.router().add("form/", "form", [](Request& request) {
      return render(request, "page.html", TemplateData{{"title", request.method}});
    });
  }
  // A client that has loaded the form once, so it holds the CSRF cookie.
  TestClient primed() {
    // The GET sets the csrftoken cookie that later POSTs need. EXPECT rather than ASSERT is used
    // because primed returns a value.
    TestClient client = site.client();
    EXPECT_EQ(client.get("/form/").status, 200);
    EXPECT_FALSE(client.cookie("csrftoken").empty());
    return client;
  }
  testing::FrameworkSite site;
};

TEST_F(CsrfTest, RenderedFormCarriesTheCookieToken) {
  TestClient client = site.client();
  Response r = client.get("/form/");
  std::string token = client.cookie("csrftoken");
  // The hidden input must carry exactly the cookie's 43-character value.
  ASSERT_EQ(token.size(), 43u);
  EXPECT_NE(r.body.find("name=\"csrfmiddlewaretoken\" value=\"" + token + "\""), std::string::npos);
}

TEST_F(CsrfTest, PostNeedsTheToken) {
  TestClient client = primed();
  // This POST succeeds without an explicit field, so the client sends the token by default.
  // Turning that off below makes the same POST fail.
  EXPECT_EQ(client.post("/form/").status, 200);

  client.send_csrf_token(false);
  Response missing = client.post("/form/");
  EXPECT_EQ(missing.status, 403);
  // A token that differs from the cookie by one leading character is refused.
  EXPECT_EQ(
      client.post("/form/", {{"csrfmiddlewaretoken", "x" + client.cookie("csrftoken")}}).status,
      403);

  // Without a cookie, a token in the body has nothing to match and is refused.
  TestClient fresh = site.client();  // no cookie at all
  EXPECT_EQ(fresh.post("/form/", {{"csrfmiddlewaretoken", client.cookie("csrftoken")}}).status,
            403);
}

TEST_F(CsrfTest, ScriptsMaySendTheTokenInAHeader) {
  TestClient client = primed();
  // A JSON body has no form field, so the token reaches the server only in a header the client
  // adds. Turning sending off yields 403.
  Response r = client.request("POST", "/form/", "{}", "application/json");
  EXPECT_EQ(r.status, 200);
  client.send_csrf_token(false);
  EXPECT_EQ(client.request("POST", "/form/", "{}", "application/json").status, 403);
}

TEST_F(CsrfTest, ForeignOriginOrRefererIsRefusedEvenWithTheToken) {
  TestClient client = primed();
  // The origin must match scheme, host and port exactly. Another port, https, a foreign host and
  // the literal "null" are all refused despite a valid token.
  const std::pair<const char*, int> origins[] = {{"http://127.0.0.1", 200},
                                                 {"http://evil.example", 403},
                                                 {"http://127.0.0.1:9999", 403},
                                                 {"https://127.0.0.1", 403},
                                                 {"null", 403}};
  for (const auto& [origin, status] : origins) {
    client.set_header("Origin", origin);
    EXPECT_EQ(client.post("/form/").status, status) << origin;
  }
  client.remove_header("Origin");
  client.set_header("Referer", "http://evil.example/form/");
  // The test client adds a same-origin Origin by default; drop it for this case.
  Request request = make_request(
      "POST", "/form/",
      [&] {
        // Host, cookie and form token are all valid here, so the 403 can come only from the
        // foreign Referer.
        Headers h;
        h.set("Host", "127.0.0.1");
        h.set("Referer", "http://evil.example/form/");
        h.set("Cookie", "csrftoken=" + client.cookie("csrftoken"));
        h.set("Content-Type", "application/x-www-form-urlencoded");
        return h;
      }(),
      "csrfmiddlewaretoken=" + client.cookie("csrftoken"));
  // Dispatched directly so that no Origin header is added to this request.
  EXPECT_EQ(site.dispatcher().dispatch(request).status, 403);
}

}  // namespace
}  // namespace tarvelo::framework
