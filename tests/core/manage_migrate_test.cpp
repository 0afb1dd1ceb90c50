// The `--manage migrate` command of the real executable on a fresh data home.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "core/data_home.h"
#include "db/connection.h"
#include "run_process.h"
#include "support/json_file.h"
#include "test_dirs.h"

namespace tarvelo::core {
namespace {
namespace fs = std::filesystem;

// The built tarvelo executable, found through the build directory the tests are compiled with.
const std::string kTarvelo = std::string(TARVELO_TEST_BUILD_DIR) + "/tarvelo";

using tarvelo::testing::read_file;

TEST(ManageMigrate, FreshDataHome) {
  fs::path home = testing::fresh_test_dir("manage-migrate");
  // The first run gets --noinput and a fresh data home, with TARVELO_DESKTOP_RUNTIME passed as
  // std::nullopt.
  auto first = testing::run_process(
      {kTarvelo, "--manage", "migrate", "--noinput"},
      {{"TARVELO_DATA_HOME", home.string()}, {"TARVELO_DESKTOP_RUNTIME", std::nullopt}});
  // If the run fails, its output is printed so the cause shows up in the test log.
  ASSERT_EQ(first.status, 0) << first.output;
  EXPECT_TRUE(fs::is_regular_file(home / "data/db.sqlite3"));

  RuntimeDirectories dirs(home);
  const auto& legacy = legacy_profile_document_directory_keys();
  // Every runtime directory must be created except the legacy profile document keys, which must
  // not exist after migrate.
  for (const auto& [key, path] : dirs.entries()) {
    bool is_legacy = std::find(legacy.begin(), legacy.end(), key) != legacy.end();
    EXPECT_EQ(fs::is_directory(path), !is_legacy) << key;
  }
  // The default profile document is compared byte for byte, so key order, indent and the missing
  // trailing newline all matter.
  EXPECT_EQ(read_file(home / "profiles/default/profile.json"),
            "{\n  \"profile_id\": \"default\",\n  \"schema_version\": 1,\n"
            "  \"storage_mode\": \"single_profile\"\n}");
  EXPECT_TRUE(fs::is_regular_file(home / "app_config/profiles_index.json"));

  const fs::path key_file = home / "config/secret.key";
  std::string key = read_file(key_file);
  // The key file holds 68 bytes: a 67-character key and a newline, the same key length that
  // secret_key_test checks.
  ASSERT_EQ(key.size(), 68u);
  EXPECT_EQ(key.back(), '\n');
  struct stat st {};
  ASSERT_EQ(stat(key_file.c_str(), &st), 0);
  // Only the owner may read and write the key file.
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // The second run omits --noinput. It must leave the key untouched, so an existing key is reused
  // rather than replaced.
  auto second = testing::run_process({kTarvelo, "--manage", "migrate"},
                                     {{"TARVELO_DATA_HOME", home.string()}});
  ASSERT_EQ(second.status, 0) << second.output;
  EXPECT_EQ(read_file(key_file), key);
  auto connection = db::Connection::open(home / "data/db.sqlite3");
  // After migrate, the database uses write-ahead logging.
  EXPECT_EQ(connection.query("PRAGMA journal_mode").front().get_text(0), "wal");
}

TEST(ManageMigrate, MalformedIntegerStopsTheStart) {
  fs::path home = testing::fresh_test_dir("manage-migrate-bad-int");
  auto result =
      testing::run_process({kTarvelo, "--manage", "migrate"},
                           {{"TARVELO_DATA_HOME", home.string()}, {"LOG_MAX_BYTES", "abc"}});
  EXPECT_NE(result.status, 0);
  EXPECT_NE(result.output.find("LOG_MAX_BYTES must be an integer."), std::string::npos)
      << result.output;
  // No database file exists afterwards, so settings are checked before any migration touches the
  // data home.
  EXPECT_FALSE(fs::exists(home / "data/db.sqlite3"));
}

}  // namespace
}  // namespace tarvelo::core
