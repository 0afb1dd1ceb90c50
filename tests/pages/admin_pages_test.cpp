// The admin surface: off without a code, the access page with its lockout,
// and the gate in front of /admin/.
#include <gmock/gmock.h>

#include "core/admin_access.h"
#include "page_test_home.h"

namespace tarvelo::invoice_system {
namespace {
using namespace tarvelo::testing;
using namespace std::chrono_literals;

// The denial text is shown both for a wrong code and while blocked.
constexpr const char* kDenied = "Piekļuve liegta. Pārbaudiet piekļuves kodu.";

// Overrides no environment, so no ADMIN_ACCESS_CODE is set and the admin surface stays off.
class AdminOffTest : public PageTest {};

TEST_F(AdminOffTest, WithoutACodeTheSurfaceIsNotFound) {
  for (const char* path : {"/admin/", "/admin-access/"})
    EXPECT_EQ(client_->get(path).status, 404) << path;
  // Logging in changes nothing: both paths stay 404.
  log_in();
  for (const char* path : {"/admin/", "/admin-access/"})
    EXPECT_EQ(client_->get(path).status, 404) << path;
}

// Sets an admin access code, which turns the surface on.
class AdminOnTest : public PageTest {
  std::map<std::string, std::optional<std::string>> extra_environment() override {
    return {{"ADMIN_ACCESS_CODE", "pareizais-kods-123"}};
  }
};

TEST_F(AdminOnTest, TheGateLeadsThroughTheAccessPage) {
  EXPECT_EQ(client_->get("/admin-access/").header("Location"), "/");  // not exempt
  log_in();
  // Logged in but without the code, /admin/ leads to the access page.
  EXPECT_EQ(client_->get("/admin/").header("Location"), "/admin-access/");
  EXPECT_THAT(client_->get("/dashboard/").body, HasSubstr("href=\"/admin-access/\""));
  // Blanks around the code are ignored.
  framework::Response ok =
      client_->post("/admin-access/", {{"verification_code", " pareizais-kods-123 "}});
  EXPECT_EQ(ok.header("Location"), "/admin/");
  EXPECT_EQ(client_->get("/admin/").status, 200);
  // Once the code is accepted, the access page itself forwards to /admin/.
  EXPECT_EQ(client_->get("/admin-access/").header("Location"), "/admin/");
  // Logging out clears the mark.
  client_->post("/logout/");
  EXPECT_EQ(client_->get("/admin/").header("Location"), "/admin-access/");
}

TEST_F(AdminOnTest, FiveWrongCodesBlockEvenTheRightOne) {
  // A fixed clock is shared with the code under test, so failures can be spaced and aged without
  // waiting.
  auto clock = std::make_shared<support::FixedClock>(std::chrono::system_clock::now());
  support::set_clock_for_tests(clock);
  log_in();
  for (int i = 0; i < 5; ++i) {
    framework::Response r = client_->post("/admin-access/", {{"verification_code", "nepareizs"}});
    EXPECT_EQ(r.status, 200);
    EXPECT_THAT(r.body, HasSubstr(kDenied));
    // The failures fall at minutes 0 to 4.
    clock->advance(1min);
  }
  framework::Response blocked =
      client_->post("/admin-access/", {{"verification_code", "pareizais-kods-123"}});
  // While blocked, even the right code is denied and the form's code field is no longer offered.
  EXPECT_THAT(blocked.body, HasSubstr(kDenied));
  EXPECT_THAT(blocked.body, Not(HasSubstr("name=\"verification_code\"")));
  EXPECT_EQ(client_->get("/admin/").header("Location"), "/admin-access/");
  EXPECT_EQ(core::admin_access_attempts("127.0.0.1").size(), 5u);  // blocked tries are not recorded

  // Another address is not blocked; the block lifts when the failures age.
  framework::TestClient other(*dispatcher_);
  other.set_remote_addr("127.0.0.2");
  prime(other);
  other.force_login(*framework::find_user_by_username("anna"));
  EXPECT_EQ(other.post("/admin-access/", {{"verification_code", "pareizais-kods-123"}})
                .header("Location"),
            "/admin/");
  // The clock moves from minute 5 to minute 16, so the newest failure is 12 minutes old and the
  // right code is accepted again.
  clock->advance(11min);
  EXPECT_EQ(client_->post("/admin-access/", {{"verification_code", "pareizais-kods-123"}})
                .header("Location"),
            "/admin/");
}

TEST_F(AdminOnTest, BehindTheGateTheSiteAdmitsStaffOnlyAndMakesFurtherUsers) {
  // bob is not staff, but he still passes the access code.
  log_in("bob", false);
  client_->post("/admin-access/", {{"verification_code", "pareizais-kods-123"}});
  // A non-staff user is refused by the site's own login, not let in.
  framework::Response refused = client_->get("/admin/", true);
  // The request ends on the admin site's own login page instead of the index.
  EXPECT_EQ(client_->last_path(), "/admin/login/");
  EXPECT_THAT(refused.body, HasSubstr("Jūs esat pieteicies kā bob, taču jums nav piekļuves"));
  EXPECT_EQ(refused.header("Cache-Control"), "no-store");
  framework::Response wrong =
      client_->post("/admin/login/", {{"username", "bob"}, {"password", kPassword}});
  // Even with the right password, bob's login there is refused because his account is not staff.
  EXPECT_THAT(wrong.body, HasSubstr("Ievadiet pareizu personāla konta lietotājvārdu un paroli."));

  // A staff user (here the first administrator) sees the index with the accounts.
  make_user("anna", true);
  framework::Response in =
      client_->post("/admin/login/", {{"username", "anna"}, {"password", kPassword}});
  EXPECT_EQ(in.header("Location"), "/admin/");
  framework::Response index = client_->get("/admin/", true);
  // Logging in as anna starts a new session with no access mark, so the code is asked for again.
  EXPECT_EQ(client_->last_path(), "/admin-access/");  // another user's login starts a new session
  client_->post("/admin-access/", {{"verification_code", "pareizais-kods-123"}});
  index = client_->get("/admin/");
  EXPECT_EQ(index.status, 200);
  EXPECT_THAT(index.body, HasSubstr("Autentifikācija un autorizācija"));
  EXPECT_THAT(index.body, HasSubstr("href=\"/admin/auth/user/\">lietotāji</a>"));
  EXPECT_THAT(index.body, HasSubstr("app-shell"));  // in the application's page frame

  // The admin add-user form applies the same password checks: a common, all-digit password gets
  // both messages.
  framework::Response weak =
      client_->post("/admin/auth/user/add/",
                    {{"username", "janis"}, {"password1", "12345678"}, {"password2", "12345678"}});
  EXPECT_THAT(weak.body, HasSubstr("Šī parole ir pārāk bieži lietota."));
  EXPECT_THAT(weak.body, HasSubstr("Šī parole sastāv tikai no cipariem."));
  ASSERT_EQ(client_
                ->post("/admin/auth/user/add/",
                       {{"username", "janis"}, {"password1", kPassword}, {"password2", kPassword}})
                .status,
            302);

  // The new user logs in on the start page.
  framework::TestClient janis(*dispatcher_);
  prime(janis);
  EXPECT_EQ(janis.post("/", {{"username", "janis"}, {"password", kPassword}}).header("Location"),
            "/dashboard/");
}

// The access code is set here too, so only the channel keeps the surface off.
class AdminCommercialTest : public PageTest {
  std::map<std::string, std::optional<std::string>> extra_environment() override {
    return {{"ADMIN_ACCESS_CODE", "pareizais-kods-123"}, {"APP_BUILD_CHANNEL", "commercial"}};
  }
};

TEST_F(AdminCommercialTest, TheCommercialChannelHasNoSurface) {
  log_in();
  EXPECT_EQ(client_->get("/admin-access/").status, 404);
  EXPECT_EQ(client_->get("/admin/").status, 404);
}

}  // namespace
}  // namespace tarvelo::invoice_system
