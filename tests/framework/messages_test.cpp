// Flash messages survive a redirect and are shown once.
#include "framework/messages.h"

#include <gtest/gtest.h>

#include "fixture.h"
#include "framework/templates.h"

namespace tarvelo::framework {
namespace {

// Tests flash messages through a FrameworkSite: handlers add them with the flash functions, and
// page.html shows them as [level:text] ahead of the title, after which they are gone. Responses
// that render no template leave pending messages in place. The same text at the same level waits
// only once, while the same text at another level is a separate message. Pending messages travel
// in a signed messages cookie, or in the session when there are too many for the cookie.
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
  // Both messages appear in the order they were added, before the title.
  Response first = client.get("/show/");
  EXPECT_NE(first.body.find("[success:Saglabāts.][error:Bet ne viss.]T"), std::string::npos)
      << first.body;
  Response second = client.get("/show/");
  EXPECT_EQ(second.body.find("Saglabāts."), std::string::npos);
  // The page still renders; only the messages are gone.
  EXPECT_NE(second.body.find("T|"), std::string::npos);
}

TEST(MessagesTest, ARepeatedMessageWaitsOnceWhileAnswersShowNoPage) {
  testing::FrameworkSite site("messages-repeat");
  site.router().add("file/", "file", [](Request& request) {
    flash_success(request, "Fails sagatavots.");
    flash_success(request, "Fails sagatavots.");
    return Response::text("%PDF-");
  });
  site.router().add("other/", "other", [](Request& request) {
    flash_error(request, "Fails sagatavots.");  // another level is another message
    return Response::text("{}");
  });
  site.router().add("show/", "show", [](Request& request) {
    return render(request, "page.html", TemplateData{{"title", "T"}});
  });
  TestClient client = site.client();
  // Five requests each adding the same message twice still leave one success message.
  for (int i = 0; i < 5; ++i) client.get("/file/");
  client.get("/other/");
  const std::string shown = client.get("/show/").body;
  EXPECT_NE(shown.find("[success:Fails sagatavots.][error:Fails sagatavots.]T"), std::string::npos)
      << shown;
  // No second success message follows the first.
  EXPECT_EQ(shown.find("Fails sagatavots.][success"), std::string::npos) << shown;
  // Shown, it is gone; the next file answer brings it back once.
  EXPECT_EQ(client.get("/show/").body.find("Fails"), std::string::npos);
  client.get("/file/");
  EXPECT_NE(client.get("/show/").body.find("[success:Fails sagatavots.]T"), std::string::npos);
}

TEST(MessagesTest, MessagesOfTheSameRequestRenderAtOnce) {
  testing::FrameworkSite site("messages-now");
  site.router().add("now/", "now", [](Request& request) {
    flash_warning(request, "Uzmanību.");
    return render(request, "page.html");
  });
  TestClient client = site.client();
  EXPECT_NE(client.get("/now/").body.find("[warning:Uzmanību.]"), std::string::npos);
  // The second visit adds the warning again yet shows it once, so none was left over from the
  // first visit.
  EXPECT_EQ(client.get("/now/").body.find("Uzmanību.][warning"), std::string::npos);
}

TEST(MessagesTest, WaitInASignedCookieUnlessTooManyForIt) {
  testing::FrameworkSite site("messages-cookie");
  site.router().add("flash/", "flash", [](Request& request) {
    // The count comes from the "n" query value, 1 when absent.
    int count = std::stoi(request.query.value("n", "1"));
    for (int i = 0; i < count; ++i) flash_info(request, "Ziņa numur " + std::to_string(i) + ".");
    return Response::redirect("/show/");
  });
  site.router().add("show/", "show", [](Request& request) {
    return render(request, "page.html", TemplateData{{"title", "T"}});
  });
  auto session_rows = [] {
    // Counts session rows straight from the database table.
    return db::connection().query_one("SELECT COUNT(*) FROM sessions_session")->get_int(0);
  };

  // A visitor without a session: the message rides in the cookie, no row.
  TestClient client = site.client();
  client.get("/flash/");
  EXPECT_FALSE(client.cookie("messages").empty());
  // No sessionid cookie and no session row: the messages cookie alone carries the message.
  EXPECT_EQ(client.cookie("sessionid"), "");
  EXPECT_EQ(session_rows(), 0);
  EXPECT_NE(client.get("/show/").body.find("[info:Ziņa numur 0.]"), std::string::npos);
  // Showing the message clears the cookie.
  EXPECT_EQ(client.cookie("messages"), "");

  // A forged or altered cookie shows nothing.
  TestClient forger = site.client();
  forger.get("/flash/");
  std::string value = forger.cookie("messages");
  // Swapping the first character for another letter always changes the value, so its signature no
  // longer matches.
  value[0] = value[0] == 'A' ? 'B' : 'A';
  forger.set_cookie("messages", value);
  EXPECT_EQ(forger.get("/show/").body.find("Ziņa"), std::string::npos);

  // Too many for a cookie: they wait in the session.
  TestClient many = site.client();
  // 80 messages do not fit a cookie: they wait in one session row and the messages cookie stays
  // empty.
  many.get("/flash/?n=80");
  EXPECT_EQ(many.cookie("messages"), "");
  EXPECT_EQ(session_rows(), 1);
  Response shown = many.get("/show/");
  // The last of the 80 messages is still shown.
  EXPECT_NE(shown.body.find("[info:Ziņa numur 79.]"), std::string::npos);
}

}  // namespace
}  // namespace tarvelo::framework
