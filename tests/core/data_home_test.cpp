/*
 * Checks how the data home is resolved from TARVELO_DATA_HOME, LOCALAPPDATA and HOME, and how the
 * desktop-runtime switch reads its variable. It also checks what configuring or ensuring the data
 * home puts on disk: every non-legacy directory, plus default metadata files that a later pass
 * leaves untouched.
 */
#include "core/data_home.h"

#include <gtest/gtest.h>

#include <fstream>

#include "support/json_file.h"
#include "test_dirs.h"

namespace tarvelo::core {
namespace {
namespace fs = std::filesystem;

using tarvelo::testing::read_file;

TEST(DataHome, ResolvesOverrideAppdataAndHome) {
  const std::string home = std::getenv("HOME");
  // An empty override counts as unset, so LOCALAPPDATA plus a Tarvelo folder wins. A leading ~ in
  // the override expands to HOME, and with neither variable the path is
  // HOME/AppData/Local/Tarvelo.
  Environment env{{"TARVELO_DATA_HOME", ""}, {"LOCALAPPDATA", "/srv/appdata"}};
  EXPECT_EQ(get_runtime_base_path(&env), fs::path("/srv/appdata/Tarvelo"));

  env = {{"TARVELO_DATA_HOME", "~/data"}};
  EXPECT_EQ(get_runtime_base_path(&env), fs::path(home) / "data");

  env = {};
  EXPECT_EQ(get_runtime_base_path(&env), fs::path(home) / "AppData/Local/Tarvelo");
}

TEST(DataHome, DesktopRuntimeSwitch) {
  // Values are trimmed and matched in any case. An empty value, an unknown word such as "maybe"
  // and a missing variable all read as off.
  for (const char* value : {"1", " On ", "YES", "true"}) {
    Environment env{{"TARVELO_DESKTOP_RUNTIME", value}};
    EXPECT_TRUE(is_desktop_runtime_enabled(&env)) << value;
  }
  for (const char* value : {"", "0", "no", "maybe"}) {
    Environment env{{"TARVELO_DESKTOP_RUNTIME", value}};
    EXPECT_FALSE(is_desktop_runtime_enabled(&env)) << value;
  }
  Environment none;
  EXPECT_FALSE(is_desktop_runtime_enabled(&none));
}

TEST(DataHome, ConfigureCreatesFoldersAndMetadataButNoLegacyFolders) {
  fs::path home = testing::fresh_test_dir("data-home-configure");
  Environment env{{"TARVELO_DATA_HOME", home.string()}};
  EXPECT_EQ(configure_desktop_runtime_environment(env), home);
  // Configuring writes the switch and the resolved home back into the environment it is given.
  EXPECT_EQ(env["TARVELO_DESKTOP_RUNTIME"], "1");
  EXPECT_EQ(env["TARVELO_DATA_HOME"], home.string());

  RuntimeDirectories dirs(home);
  // Of the 31 entries, the 11 legacy keys must not exist on disk, while each other entry must be a
  // directory.
  EXPECT_EQ(dirs.entries().size(), 31u);
  const auto& legacy = legacy_profile_document_directory_keys();
  EXPECT_EQ(legacy.size(), 11u);
  for (const auto& [key, path] : dirs.entries()) {
    bool is_legacy = std::find(legacy.begin(), legacy.end(), key) != legacy.end();
    EXPECT_EQ(fs::is_directory(path), !is_legacy) << key;
  }
  EXPECT_EQ(read_file(home / "profiles/default/profile.json"),
            "{\n  \"profile_id\": \"default\",\n  \"schema_version\": 1,\n"
            "  \"storage_mode\": \"single_profile\"\n}");
  EXPECT_EQ(
      read_file(home / "app_config/profiles_index.json"),
      "{\n  \"current_profile_id\": \"default\",\n  \"profiles\": [\n    {\n"
      "      \"profile_id\": \"default\",\n      \"path\": \"profiles/default\"\n    }\n  ]\n}");
  for (const char* empty :
       {"app_config/global_settings.json", "profiles/default/config/profile_settings.json",
        "profiles/default/config/export_settings.json"}) {
    EXPECT_EQ(read_file(home / empty), "{}") << empty;
  }
}

TEST(DataHome, ExistingMetadataFileIsLeftAlone) {
  fs::path home = testing::fresh_test_dir("data-home-existing");
  ensure_runtime_directories(home);
  const fs::path profile = home / "profiles/default/profile.json";
  { std::ofstream(profile) << "edited by hand"; }
  // The second pass keeps an existing metadata file even when its text is not JSON.
  ensure_runtime_directories(home);
  EXPECT_EQ(read_file(profile), "edited by hand");
}

}  // namespace
}  // namespace tarvelo::core
