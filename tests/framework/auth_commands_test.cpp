// createsuperuser and changepassword: the validators guard every password,
// and refusals change nothing.
#include "framework/auth_commands.h"

#include <gtest/gtest.h>

#include <sstream>

#include "fixture.h"
#include "framework/auth.h"
#include "scoped_env.h"

namespace tarvelo::testing {
namespace {

constexpr const char* kPassword = "Zalais-kalns-2024";

class AuthCommandsTest : public ::testing::Test {
 protected:
  // Each call builds a fresh registry over its own input stream and clears output_. So every run
  // starts fresh and sees only the input lines given here.
  int run(std::vector<std::string> args, const std::string& input = {}) {
    std::istringstream in(input);
    output_.str("");
    framework::CommandRegistry registry;
    framework::register_auth_commands(registry, in, output_);
    return registry.run(args);
  }

  FrameworkSite site_{"auth_commands"};
  ScopedEnvironment env_;
  std::ostringstream output_;
};

TEST_F(AuthCommandsTest, CreateSuperuserWithoutInputTakesAValidatedPassword) {
  const std::vector<std::string> args{"createsuperuser", "--username",      "anna",
                                      "--email",         "anna@example.lv", "--noinput"};
  env_.set("TARVELO_SUPERUSER_PASSWORD", std::nullopt);
  EXPECT_EQ(run(args), 1);
  env_.set("TARVELO_SUPERUSER_PASSWORD", "12345678");
  EXPECT_EQ(run(args), 1);
  EXPECT_FALSE(framework::find_user_by_username("anna"));

  env_.set("TARVELO_SUPERUSER_PASSWORD", kPassword);
  // "nav-epasts" is not a valid email address, so the run is refused even with a good password.
  EXPECT_EQ(run({"createsuperuser", "--username", "anna", "--email", "nav-epasts", "--noinput"}),
            1);
  // Without --username and with --noinput, the command fails.
  EXPECT_EQ(run({"createsuperuser", "--email", "a@example.lv", "--noinput"}), 1);
  ASSERT_EQ(run(args), 0);
  EXPECT_EQ(output_.str(), "Superuser created successfully.\n");
  auto anna = framework::authenticate("anna", kPassword);
  ASSERT_TRUE(anna);
  EXPECT_TRUE(anna->is_staff);
  EXPECT_TRUE(anna->is_superuser);
  EXPECT_EQ(anna->email, "anna@example.lv");
  // A second run with the same arguments fails because the username is taken.
  EXPECT_EQ(run(args), 1);  // the name is taken
}

TEST_F(AuthCommandsTest, ChangePasswordAsksTwiceAndGivesUpAfterThreeTries) {
  framework::create_user({"anna", kPassword, "", "", "", false, false, true});
  // Three pairs of lines: the first pair does not match, the second is too common, and the third
  // succeeds on the last allowed try.
  EXPECT_EQ(run({"changepassword", "anna"},
                "Jauna-parole-77\ncita\n12345678\n12345678\n"
                "Jauna-parole-77\nJauna-parole-77\n"),
            0);
  EXPECT_NE(output_.str().find("Passwords do not match. Please try again."), std::string::npos);
  EXPECT_NE(output_.str().find("Šī parole ir pārāk bieži lietota."), std::string::npos);
  EXPECT_NE(output_.str().find("Password changed successfully for user 'anna'"), std::string::npos);
  EXPECT_TRUE(framework::authenticate("anna", "Jauna-parole-77"));

  // Three mismatched pairs (a/b, c/d, e/f) use up every try. The command returns 1 and the earlier
  // password still authenticates.
  EXPECT_EQ(run({"changepassword", "anna"}, "a\nb\nc\nd\ne\nf\n"), 1);
  EXPECT_TRUE(framework::authenticate("anna", "Jauna-parole-77"));
  // An unknown username fails.
  EXPECT_EQ(run({"changepassword", "nav"}), 1);
}

}  // namespace
}  // namespace tarvelo::testing
