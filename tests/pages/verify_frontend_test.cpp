// The frontend checks against the real application served over HTTP on a
// loopback port: the shipped tree passes, broken answers fail with their
// reasons, and a server that is gone ends the run at once.
#include "services/verify_frontend.h"

#include <gmock/gmock.h>

#include <sstream>

#include "framework/commands.h"
#include "framework/server.h"
#include "page_test_home.h"

namespace tarvelo::services {
namespace {
using namespace tarvelo::testing;

// Fixture that serves the application over real HTTP on a loopback port and runs the frontend
// command against it, collecting what it prints and any error.
class VerifyFrontendTest : public PageTest {
 protected:
  void SetUp() override {
    PageTest::SetUp();
    server_ = std::make_unique<framework::HttpServer>(*dispatcher_, framework::ServerOptions{});
    // `start()` returns the port it bound, and every URL below is built on that port.
    base_ = "http://127.0.0.1:" + std::to_string(server_->start());
  }
  void TearDown() override {
    // A test may already have stopped and reset the server, hence the null check.
    if (server_) server_->stop();
    PageTest::TearDown();
  }
  // The command's sources over this server; `alter` may change one answer.
  FrontendSources sources(std::function<void(const std::string&, FetchResult&)> alter = {}) {
    FrontendSources s;
    s.base_url = base_;
    // Each path is fetched over HTTP from this server, with 5 as the limit passed to `http_fetch`.
    // `alter`, when given, may then change the result before the command sees it.
    s.fetch = [this, alter](const std::string& path) {
      FetchResult r = http_fetch(base_ + path, 5);
      if (alter) alter(path, r);
      return r;
    };
    // Picks the lowest user id, or none when the table is empty.
    s.first_user_id = []() -> std::optional<std::int64_t> {
      auto row = db::connection().query_one("SELECT id FROM auth_user ORDER BY id LIMIT 1");
      if (!row) return std::nullopt;
      return row->get_int(0);
    };
    // The dashboard is rendered in-process by a test browser signed in as that user, not over
    // HTTP. The result carries only the status and body.
    s.render_dashboard = [this](std::int64_t id) {
      framework::TestClient browser(*dispatcher_);
      browser.force_login(*framework::get_user(id));
      framework::Response r = browser.get("/dashboard/");
      return FetchResult{r.status, "", r.body, ""};
    };
    return s;
  }
  // The printed lines, and the command error ("" when it passed).
  std::pair<std::string, std::string> run(const FrontendSources& s) {
    std::ostringstream out;
    try {
      verify_frontend(s, out);
    } catch (const framework::CommandError& e) {
      return {out.str(), e.what()};
    }
    return {out.str(), ""};
  }

  std::unique_ptr<framework::HttpServer> server_;
  std::string base_;
};

TEST_F(VerifyFrontendTest, ShippedTreePassesWithAndWithoutAUser) {
  // Before anyone signs in, all five checks pass and print exactly these lines.
  auto [anonymous, anonymous_error] = run(sources());
  EXPECT_EQ(anonymous_error, "");
  EXPECT_EQ(anonymous,
            "CSS OK\nJS OK\nlogo OK\nbackground OK\ndashboard CSS markers OK\n"
            "Frontend verification passed.\n");

  log_in();
  auto [signed_in, signed_in_error] = run(sources());
  EXPECT_EQ(signed_in_error, "");
  EXPECT_THAT(signed_in, HasSubstr("dashboard CSS markers OK\nFrontend verification passed."));
}

TEST_F(VerifyFrontendTest, BrokenAnswersFailWithTheirReasons) {
  struct Case {
    const char* name;
    std::function<void(const std::string&, FetchResult&)> alter;
    std::vector<std::string> reasons;
  };
  // Removes every copy of a marker from the style sheet's body only.
  const auto drop = [](const std::string& marker) {
    return [marker](const std::string& path, FetchResult& r) {
      if (path != "/static/css/app.css") return;
      for (std::size_t at; (at = r.body.find(marker)) != std::string::npos;)
        r.body.erase(at, marker.size());
    };
  };
  const std::vector<Case> cases = {
      {"style sheet without .topbar",
       drop(".topbar"),
       {"CSS FAIL - status=200, content_type=text/css; charset=utf-8, size=",
        ", missing=.topbar; dashboard CSS markers FAIL - status=200, missing_html=none, "
        "missing_css=.topbar"}},
      {"script with a text type",
       [](const std::string& path, FetchResult& r) {
         if (path == "/static/js/app.js") r.content_type = "text/plain";
       },
       {"Frontend verification failed: JS FAIL - status=200, content_type=text/plain, size="}},
      {"missing logo",
       [](const std::string& path, FetchResult& r) {
         // A missing logo is modelled as an empty 404 answer, which the reason reports as
         // `content_type=unknown, size=0`.
         if (path.find("tarvelo-logo") != std::string::npos) r = {404, "", "", ""};
       },
       {"Frontend verification failed: logo FAIL - status=404, content_type=unknown, size=0"}},
      {"tiny background",
       [](const std::string& path, FetchResult& r) {
         if (path.find("app-background") != std::string::npos) r.body.resize(1000);
       },
       {"background FAIL - status=200, content_type=image/jpeg, size=1000"}},
  };
  log_in();
  for (const Case& c : cases) {
    auto [printed, error] = run(sources(c.alter));
    // Each case must name all of its reasons in the error, and must never print the passing line.
    for (const std::string& reason : c.reasons) EXPECT_THAT(error, HasSubstr(reason)) << c.name;
    EXPECT_THAT(printed, Not(HasSubstr("passed"))) << c.name;
  }
}

TEST_F(VerifyFrontendTest, UserWithoutDocumentsFolderAndServerGone) {
  // This user's dashboard answers 302, so the page has no link to the style sheet.
  make_user("anna");
  EXPECT_THAT(
      run(sources()).second,
      HasSubstr("dashboard CSS markers FAIL - status=302, missing_html=/static/css/app.css"));

  // With the server stopped and gone, the first fetch fails. The run prints nothing and reports
  // the unreachable base URL.
  server_->stop();
  server_.reset();
  auto [printed, error] = run(sources());
  EXPECT_EQ(printed, "");
  EXPECT_THAT(error, ::testing::StartsWith("Cannot reach " + base_ + ": "));
}

}  // namespace
}  // namespace tarvelo::services
