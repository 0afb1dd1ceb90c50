/*
 * Pins down how the build channel is chosen. Spellings are normalized to "dev" or "commercial",
 * and a packaged JSON marker is read for its build_channel value. The marker's search paths depend
 * on TARVELO_APP_DIR. The commercial secret-key check combines the desktop-runtime switch with
 * APP_BUILD_CHANNEL, or with the marker's value only when that variable is absent.
 */
#include "core/build_channel.h"

#include <gtest/gtest.h>

#include <fstream>

#include "core/app_paths.h"
#include "scoped_env.h"
#include "test_dirs.h"

namespace tarvelo::core {
namespace {

TEST(BuildChannel, Normalize) {
  EXPECT_EQ(normalize_build_channel(std::nullopt), "commercial");
  EXPECT_EQ(normalize_build_channel(""), "commercial");
  // Spaces and case are ignored, and both tester spellings map to "dev". An unknown word such as
  // "beta" falls back to "commercial" instead of failing.
  EXPECT_EQ(normalize_build_channel(" Testers "), "dev");
  EXPECT_EQ(normalize_build_channel("tester"), "dev");
  EXPECT_EQ(normalize_build_channel("DEV"), "dev");
  EXPECT_EQ(normalize_build_channel("beta"), "commercial");
}

TEST(BuildChannel, MarkerFiles) {
  auto dir = testing::fresh_test_dir("build-channel");
  auto write = [&](const char* name, const char* text) {
    std::ofstream(dir / name, std::ios::binary) << text;
    return dir / name;
  };
  // Only a JSON object holding build_channel yields a value, even after the three leading bytes in
  // c.json. An array, an object without the key, unparsable text and a missing file all give
  // nullopt.
  EXPECT_EQ(read_packaged_build_channel(write("a.json", "[1]")), std::nullopt);
  EXPECT_EQ(read_packaged_build_channel(write("b.json", "{}")), std::nullopt);
  EXPECT_EQ(
      read_packaged_build_channel(write("c.json", "\xEF\xBB\xBF{\"build_channel\": \"dev\"}")),
      "dev");
  EXPECT_EQ(read_packaged_build_channel(write("d.json", "not json")), std::nullopt);
  EXPECT_EQ(read_packaged_build_channel(dir / "missing.json"), std::nullopt);
}

// A run from the build folder also finds the marker the build wrote beside the
// executable, unless the application folder is named explicitly.
TEST(BuildChannel, BuildFolderMarkerBesideTheExecutable) {
  const auto beside = executable_path().parent_path() / BUILD_CHANNEL_FILE;
  testing::ScopedEnvironment env;
  // With the variable cleared there are two search paths, the second beside the running
  // executable. Naming an app folder leaves only that folder's build_channel.json.
  env.set("TARVELO_APP_DIR", std::nullopt);
  std::vector<std::filesystem::path> paths = packaged_build_channel_paths();
  ASSERT_EQ(paths.size(), 2u);
  EXPECT_EQ(paths[1], beside);
  env.set("TARVELO_APP_DIR", "/somewhere/app");
  EXPECT_EQ(packaged_build_channel_paths(),
            std::vector<std::filesystem::path>{"/somewhere/app/build_channel.json"});
}

TEST(BuildChannel, CommercialSecretRuntimeHasNoAliases) {
  Environment env{{"TARVELO_DESKTOP_RUNTIME", "1"}, {"APP_BUILD_CHANNEL", "beta"}};
  // "beta" reads as commercial here, yet the secret-key check below rejects it. That check accepts
  // only the word commercial itself, trimmed and in any case.
  EXPECT_EQ(get_build_channel(&env), "commercial");
  EXPECT_FALSE(is_commercial_secret_key_runtime(&env, std::nullopt));
  env["APP_BUILD_CHANNEL"] = " Commercial ";
  EXPECT_TRUE(is_commercial_secret_key_runtime(&env, std::nullopt));
  env["APP_BUILD_CHANNEL"] = "";  // set but empty: the marker is not consulted
  EXPECT_FALSE(is_commercial_secret_key_runtime(&env, "commercial"));
  env.erase("APP_BUILD_CHANNEL");
  EXPECT_TRUE(is_commercial_secret_key_runtime(&env, "commercial"));
  EXPECT_FALSE(is_commercial_secret_key_runtime(&env, std::nullopt));
  env.erase("TARVELO_DESKTOP_RUNTIME");
  EXPECT_FALSE(is_commercial_secret_key_runtime(&env, "commercial"));
}

}  // namespace
}  // namespace tarvelo::core
