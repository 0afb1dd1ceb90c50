// Flash messages survive a redirect and are shown once.
#include "framework/messages.h"

#include <gtest/gtest.h>

#include "fixture.h"
#include "framework/templates.h"

namespace tarvelo::framework {
namespace {

TEST(MessagesTest, ShownOnceAfterARedirect) {
  testing::FrameworkSite site("messages");
  Router& r = site.router();
  r.add("save/", "save", [](Request& request) {
    flash_success(request, "Saglabāts.");
    flash_error(request, "Bet ne viss.");
    return Response::redirect("/show/");
  });
  r.add("show/", "show", [](Request& request) {
    return render(request, "page.html", TemplateData{{"title", "T"}});
  });
  r.add("skip/", "skip", [](Request&) { return Response::redirect("/show/"); });

  TestClient client = site.client();
  client.get("/save/");
  client.get("/skip/");  // a page that renders nothing keeps them
  Response first = client.get("/show/");
  EXPECT_NE(first.body.find("[success:Saglabāts.][error:Bet ne viss.]T"), std::string::npos)
      << first.body;
  Response second = client.get("/show/");
  EXPECT_EQ(second.body.find("Saglabāts."), std::string::npos);
  EXPECT_NE(second.body.find("T|"), std::string::npos);
}

TEST(MessagesTest, MessagesOfTheSameRequestRenderAtOnce) {
  testing::FrameworkSite site("messages-now");
  site.router().add("now/", "now", [](Request& request) {
    flash_warning(request, "Uzmanību.");
    return render(request, "page.html");
  });
  TestClient client = site.client();
  EXPECT_NE(client.get("/now/").body.find("[warning:Uzmanību.]"), std::string::npos);
  EXPECT_EQ(client.get("/now/").body.find("Uzmanību.][warning"), std::string::npos);
}

}  // namespace
}  // namespace tarvelo::framework
