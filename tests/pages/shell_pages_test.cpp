// The shell's small routes: redirects, favicon, notice files, media, the
// information pages and the error pages.
#include <gmock/gmock.h>

#include <fstream>

#include "core/settings.h"
#include "framework/errors.h"
#include "page_test_home.h"

namespace tarvelo::invoice_system {
namespace {
using namespace tarvelo::testing;

// Page tests for the shell routes, with one extra static folder and a helper that writes files
// into it.
class ShellPagesTest : public PageTest {
 protected:
  // A static folder of the test's own, for notice files.
  void adjust(framework::FrameworkConfig& config) override {
    // Adds root_/static to the served roots, so files the tests write under it are served at
    // /static/.
    config.static_roots.push_back(root_ / "static");
  }
  static void write(const std::filesystem::path& path, const std::string& text) {
    // Creates the parent folders first; binary mode writes the text bytes unchanged.
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
  }
};

TEST_F(ShellPagesTest, PaymentsAndProformaRedirects) {
  log_in();
  // The English and the Latvian path both lead to the invoice list.
  for (const char* path : {"/payments/", "/maksajumi/"}) {
    framework::Response r = client_->get(path);
    EXPECT_EQ(r.status, 302);
    EXPECT_EQ(r.header("Location"), "/invoices/") << path;
  }
  // The query string is dropped: Location carries no "?x=1".
  framework::Response r = client_->get("/proformas/add/?x=1");
  EXPECT_EQ(r.status, 302);
  EXPECT_EQ(r.header("Location"), "/avansa-rekini/add/");
  // The route name still reverses to the old path, which now only redirects.
  EXPECT_EQ(dispatcher_->router().reverse("proforma_create"), "/proformas/add/");
}

TEST_F(ShellPagesTest, FaviconNoticeFilesAndMedia) {
  // The favicon is served without signing in.
  framework::Response icon = client_->get("/favicon.ico");
  EXPECT_EQ(icon.status, 200);
  EXPECT_EQ(icon.header("Content-Type"), "image/x-icon");

  write(root_ / "static/licenses/notices.json", "{}");
  write(root_ / "static/licenses/libs/COPYING", "text");
  framework::Response json = client_->get("/static/licenses/notices.json");
  EXPECT_EQ(json.status, 200);
  // The type follows the file name: .json gets the JSON type, and COPYING, which has no extension,
  // is served as plain text.
  EXPECT_EQ(json.header("Content-Type"), "application/json; charset=utf-8");
  framework::Response text = client_->get("/static/licenses/libs/COPYING");
  EXPECT_EQ(text.header("Content-Type"), "text/plain; charset=utf-8");
  EXPECT_EQ(client_->get("/static/licenses/missing.txt").status, 404);
  // An encoded ".." is refused even when the path would lead back into the same folder.
  EXPECT_EQ(client_->get("/static/licenses/%2e%2e/licenses/notices.json").status, 404);

  write(core::settings().media_dir / "company_logos/logo.png", "png");
  // A real file just outside the media folder, as the target of the escape attempt below.
  write(home_ / "outside.png", "secret");
  log_in();
  EXPECT_EQ(client_->get("/media/company_logos/logo.png").body, "png");
  EXPECT_EQ(client_->get("/media/%2e%2e/outside.png").status, 404);
  // A media folder path gives 404, not a listing.
  EXPECT_EQ(client_->get("/media/company_logos/").status, 404);
}

TEST_F(ShellPagesTest, InformationPages) {
  struct Case {
    const char* path;
    const char* title;
  } cases[] = {{"/privacy-policy/", "Privātuma politika"},
               {"/terms/", "Lietošanas noteikumi"},
               {"/documentation/", "Dokumentācija"},
               {"/system-info/", "Sistēmas informācija"}};
  log_in();
  for (const Case& c : cases) {
    framework::Response r = client_->get(c.path);
    EXPECT_EQ(r.status, 200) << c.path;
    // Every information page titles itself "<page> · Tarvelo".
    EXPECT_THAT(r.body, HasSubstr(std::string("<title>") + c.title + " · Tarvelo</title>"));
  }
  // The system information page shows the home folder path.
  EXPECT_THAT(client_->get("/system-info/").body, HasSubstr(home_.string()));
}

TEST_F(ShellPagesTest, SystemInformationNamesTheRunModeInWords) {
  const struct {
    const char* channel;
    const char* env;
    const char* mode;
    const char* build;
    std::vector<const char*> words;
  } cases[] = {
      {"commercial",
       "desktop",
       "DESKTOP",
       "commercial",
       {"Komerciālais būvējums", "Komerciālā versija", "Darbvirsmas lietotne",
        "Darbvirsmas režīms"}},
      {"dev",
       "local_desktop",
       "LOCAL",
       "desktop-mvp",
       {"Darbvirsmas izmēģinājuma būvējums", "Izstrādes versija", "Lokālā darbvirsmas vide",
        "Lokālais režīms"}},
  };
  // Each case sets the four variables, then install() and build() remake the application so it
  // reads them, and a new user signs in.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.channel);
    set("APP_BUILD_CHANNEL", c.channel);
    set("APP_ENV", c.env);
    set("APP_MODE", c.mode);
    set("APP_BUILD", c.build);
    install();
    build();
    log_in(std::string("anna-") + c.channel);
    const std::string body = client_->get("/system-info/").body;
    const std::size_t start = body.find("<dl class=\"app-status-list");
    ASSERT_NE(start, std::string::npos);
    // Only the status list is checked, from its opening tag up to its "</dl>".
    const std::string shown = body.substr(start, body.find("</dl>", start) - start);
    for (const char* words : c.words) EXPECT_THAT(shown, HasSubstr(words));
    // No raw code may stand alone as the text of an element.
    for (const char* code : {c.env, c.mode, c.build, "commercial", "Commercial", "desktop"})
      EXPECT_THAT(shown, Not(HasSubstr(std::string(">") + code + "<"))) << code;
    // "commercial" and "DESKTOP" may not appear even inside other text.
    EXPECT_THAT(shown, Not(HasSubstr("commercial")));
    EXPECT_THAT(shown, Not(HasSubstr("DESKTOP")));
  }
}

TEST_F(ShellPagesTest, ErrorPagesInTheFrame) {
  log_in();
  // A route added at run time that always throws, to produce a 500.
  dispatcher_->router().add("boom/", "boom", [](framework::Request&) -> framework::Response {
    throw std::runtime_error("broken on purpose");
  });
  framework::Response missing = client_->get("/no-such-page/");
  EXPECT_EQ(missing.status, 404);
  EXPECT_THAT(missing.body, HasSubstr("<title>Lapa nav atrasta · Tarvelo</title>"));
  framework::Response failed = client_->get("/boom/");
  EXPECT_EQ(failed.status, 500);
  EXPECT_THAT(failed.body, HasSubstr("<title>Sistēmas kļūda · Tarvelo</title>"));
  // The exception's text never reaches the page.
  EXPECT_THAT(failed.body, Not(HasSubstr("broken on purpose")));
}

// The frame's Help window lists the shipped open-source components with
// links to their notices.
TEST_F(ShellPagesTest, HelpWindowListsTheOpenSourceComponents) {
  // Checks the frame both signed out, on /terms/, and signed in, on /dashboard/.
  for (bool signed_in : {false, true}) {
    if (signed_in) log_in();
    framework::Response page = client_->get(signed_in ? "/dashboard/" : "/terms/");
    ASSERT_EQ(page.status, 200);
    EXPECT_THAT(page.body, HasSubstr("id=\"help-window\""));
    EXPECT_THAT(page.body, HasSubstr("Atvērtā pirmkoda komponentes"));
    EXPECT_THAT(page.body, HasSubstr("<strong>SQLite</strong>"));
    EXPECT_THAT(page.body, HasSubstr("href=\"/static/licenses/texts/sqlite3/copyright\""));
  }
  // The linked notice and the full notices file are served, so the Help window's link leads
  // somewhere.
  EXPECT_EQ(client_->get("/static/licenses/texts/sqlite3/copyright").status, 200);
  EXPECT_EQ(client_->get("/static/licenses/THIRD_PARTY_NOTICES.txt").status, 200);
}

}  // namespace
}  // namespace tarvelo::invoice_system
