// The last successful user name in login_preferences.json.
#include "core/login_preferences.h"

#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "shell_test_home.h"
#include "support/json_file.h"

namespace tarvelo::core {
namespace {

// ShellTestHome provides home_, the temporary home that the preferences path is built under.
class LoginPreferencesTest : public testing::ShellTestHome {};

TEST_F(LoginPreferencesTest, StoresTheTrimmedNameAndKeepsOtherKeys) {
  EXPECT_EQ(login_preferences_path(), home_ / "config/login_preferences.json");
  // With no preferences file, the stored name reads as empty.
  EXPECT_EQ(get_last_successful_username(), "");
  write_login_preferences({{"theme", "light"}});
  // The name is trimmed before it is saved, and a name that is blank after trimming saves nothing.
  save_last_successful_username("  anna  ");
  save_last_successful_username("   ");  // ignored
  EXPECT_EQ(get_last_successful_username(), "anna");
  // The key is added next to the existing keys, in order, and the file is written with two-space
  // indents and no trailing newline.
  EXPECT_EQ(*support::read_file_bytes(login_preferences_path()),
            "{\n  \"theme\": \"light\",\n  \"last_successful_username\": \"anna\"\n}");

  // A file that is not valid JSON reads as no name, and the next save still succeeds.
  std::ofstream(login_preferences_path()) << "{not json";
  EXPECT_EQ(get_last_successful_username(), "");
  // Non-ASCII names are stored and read back unchanged.
  save_last_successful_username("jānis");
  EXPECT_EQ(get_last_successful_username(), "jānis");
}

}  // namespace
}  // namespace tarvelo::core
