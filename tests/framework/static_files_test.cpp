// Static and media files: served from their roots, never from outside them.
#include "framework/static_files.h"

#include <gtest/gtest.h>

#include "fixture.h"
#include "framework/errors.h"

namespace tarvelo::framework {
namespace {

// The fixture writes files under the site home: some in the static and media roots, and
// `secret.txt` and a template outside them. It then routes `media/<path>` to `serve_media_file`;
// `/static/` needs no route added here.
class StaticFilesTest : public ::testing::Test {
 protected:
  StaticFilesTest() : site("static") {
    testing::write_file(site.home / "static/css/app.css", "body{}");
    testing::write_file(site.home / "media/logos/a.png", "PNG");
    testing::write_file(site.home / "media/logos/page.HTML", "<script>alert(1)</script>");
    testing::write_file(site.home / "media/logos/b.svg", "<svg/>");
    testing::write_file(site.home / "secret.txt", "secret");
    testing::write_file(site.home / "templates/x.html", "x");
    site.router().add("media/<path:path>", "media", [](Request& request) {
      return serve_media_file(request, request.param("path"));
    });
  }
  testing::FrameworkSite site;
};

TEST_F(StaticFilesTest, ServesFilesWithTheirType) {
  TestClient client = site.client();
  Response css = client.get("/static/css/app.css");
  EXPECT_EQ(css.status, 200);
  EXPECT_EQ(css.body, "body{}");
  EXPECT_EQ(css.header("Content-Type"), "text/css; charset=utf-8");
  EXPECT_EQ(css.header("X-Content-Type-Options"), "nosniff");
  EXPECT_FALSE(css.header("Last-Modified").empty());
  Response png = client.get("/media/logos/a.png");
  EXPECT_EQ(png.header("Content-Type"), "image/png");
  EXPECT_EQ(png.header("Content-Disposition"), "");
  // Media files a browser could run as a page (HTML, even in upper case, and SVG) are sent as
  // octet-stream attachments, while the PNG is shown inline.
  for (const char* other : {"/media/logos/page.HTML", "/media/logos/b.svg"}) {
    Response r = client.get(other);
    EXPECT_EQ(r.status, 200) << other;
    EXPECT_EQ(r.header("Content-Type"), "application/octet-stream") << other;
    EXPECT_EQ(r.header("Content-Disposition").substr(0, 10), "attachment") << other;
  }
  EXPECT_EQ(client.get("/static/css/none.css").status, 404);
}

TEST_F(StaticFilesTest, TraversalIsRefused) {
  TestClient client = site.client();
  // Dots encoded in either case, an encoded slash or backslash, and a doubled slash leading to an
  // absolute path must all give 404 without the secret's text.
  for (const char* path :
       {"/static/../secret.txt", "/static/%2e%2e/secret.txt", "/static/css/../../secret.txt",
        "/media/../secret.txt", "/media/%2E%2E/secret.txt", "/media/..%2fsecret.txt",
        "/media/logos/..%5c..%5csecret.txt", "/static//etc/passwd"}) {
    Response r = client.get(path);
    EXPECT_EQ(r.status, 404) << path;
    EXPECT_EQ(r.body.find("secret"), std::string::npos) << path;
  }
}

TEST_F(StaticFilesTest, ContainedJoinAndInjectedGuard) {
  EXPECT_THROW(contained_join(site.home / "static", "../secret.txt"), SuspiciousOperation);
  EXPECT_THROW(contained_join(site.home / "static", "/etc/passwd"), SuspiciousOperation);
  // A contained path comes back in `weakly_canonical` form.
  EXPECT_EQ(contained_join(site.home / "static", "css/app.css"),
            std::filesystem::weakly_canonical(site.home / "static/css/app.css"));
  // Through a link that leads out of the root.
  std::filesystem::create_directory_symlink(site.home, site.home / "static/out");
  EXPECT_THROW(contained_join(site.home / "static", "out/secret.txt"), SuspiciousOperation);

  // The counter shows that one root is checked once per lookup, and a refused path makes the
  // lookup report not found rather than throw.
  int calls = 0;
  PathGuard guard = [&](const std::filesystem::path& root, std::string_view rel) {
    ++calls;
    return contained_join(root, rel);
  };
  EXPECT_TRUE(find_file_in_roots({site.home / "static"}, "css/app.css", guard));
  EXPECT_FALSE(find_file_in_roots({site.home / "static"}, "out/secret.txt", guard));
  EXPECT_EQ(calls, 2);
}

}  // namespace
}  // namespace tarvelo::framework
