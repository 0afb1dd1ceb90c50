// The admin-surface switch, the access-code comparison and the lockout.
#include "core/admin_access.h"

#include <gtest/gtest.h>

#include <fstream>

#include "core/build_channel.h"
#include "framework/request.h"
#include "shell_test_home.h"

namespace tarvelo::core {
namespace {
using namespace std::chrono_literals;

class AdminAccessTest : public testing::ShellTestHome {};

TEST_F(AdminAccessTest, FiveFailuresWithinTheWindowBlockTheAddress) {
  // A fixed clock at 10:00 makes every attempt time and window age exact.
  auto start = std::chrono::sys_days{std::chrono::year{2024} / 3 / 5} + 10h;
  auto clock = std::make_shared<support::FixedClock>(start);
  support::set_clock_for_tests(clock);

  // Four failures and a success at 10:00 stay below the limit; the fifth failure at 10:05 reaches
  // it.
  for (int i = 0; i < 4; ++i) record_admin_access_attempt("10.0.0.7", false);
  record_admin_access_attempt("10.0.0.7", true);  // successes do not reset the count
  EXPECT_FALSE(is_admin_access_blocked("10.0.0.7"));
  clock->advance(5min);
  record_admin_access_attempt("10.0.0.7", false);
  EXPECT_TRUE(is_admin_access_blocked("10.0.0.7"));
  EXPECT_FALSE(is_admin_access_blocked("::1"));

  // The block lifts once the oldest failures age past 15 minutes.
  clock->set(start + 15min - 1s);
  EXPECT_TRUE(is_admin_access_blocked("10.0.0.7"));
  clock->set(start + 15min + 1s);
  EXPECT_FALSE(is_admin_access_blocked("10.0.0.7"));
  // The optional time argument checks the window at that moment: at 10:06 all five failures fall
  // within 15 minutes.
  EXPECT_TRUE(is_admin_access_blocked("10.0.0.7", start + 6min));

  auto attempts = admin_access_attempts("10.0.0.7");
  // All six attempts, the success included, are kept and come back newest first.
  ASSERT_EQ(attempts.size(), 6u);
  EXPECT_EQ(attempts.front().to_string(), "10.0.0.7 failed 2024-03-05 10:05:00");
  EXPECT_EQ(attempts[1].to_string(), "10.0.0.7 success 2024-03-05 10:00:00");
}

TEST_F(AdminAccessTest, CodeComparison) {
  // Only the entered code is trimmed before comparing; the configured one is taken as it stands.
  EXPECT_TRUE(admin_access_code_matches("  s3cret-code ", "s3cret-code"));
  EXPECT_FALSE(admin_access_code_matches("s3cret-cod", "s3cret-code"));
  // Two empty codes never count as a match.
  EXPECT_FALSE(admin_access_code_matches("", ""));
  // A configured code with blanks at its ends can never be matched.
  EXPECT_FALSE(admin_access_code_matches(" padded ", " padded "));
}

TEST_F(AdminAccessTest, ClientAddressIsThePeer) {
  framework::Request request;
  EXPECT_EQ(get_client_ip(request), "127.0.0.1");
  request.remote_addr = "::1";
  request.headers.set("X-Forwarded-For", "203.0.113.9");
  EXPECT_EQ(get_client_ip(request), "::1");
}

TEST_F(AdminAccessTest, SurfaceNeedsACodeAndNoExplicitCommercialChannel) {
  Environment env;
  // Without a channel variable the runtime is not explicitly commercial; "Testers" is a known
  // non-commercial name.
  EXPECT_FALSE(is_explicit_commercial_runtime(&env));
  env["APP_BUILD_CHANNEL"] = "commercial";
  EXPECT_TRUE(is_explicit_commercial_runtime(&env));
  env["APP_BUILD_CHANNEL"] = "Testers";
  EXPECT_FALSE(is_explicit_commercial_runtime(&env));
  env["APP_BUILD_CHANNEL"] = "beta";  // unknown names count as commercial
  EXPECT_TRUE(is_explicit_commercial_runtime(&env));

  EXPECT_FALSE(is_admin_surface_enabled());  // no code
  set("ADMIN_ACCESS_CODE", "a-strong-access-code");
  // Each setting is installed before the check, so the surface follows the code first, then the
  // commercial channel turning it off and "dev" turning it back on.
  install();
  EXPECT_TRUE(is_admin_surface_enabled());
  set("APP_BUILD_CHANNEL", "commercial");
  install();
  EXPECT_FALSE(is_admin_surface_enabled());
  set("APP_BUILD_CHANNEL", "dev");
  install();
  EXPECT_TRUE(is_admin_surface_enabled());
}

}  // namespace
}  // namespace tarvelo::core
