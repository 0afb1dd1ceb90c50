#include "core/build_channel.h"

#include <gtest/gtest.h>

#include <fstream>

#include "test_dirs.h"

namespace tarvelo::core {
namespace {

TEST(BuildChannel, Normalize) {
  EXPECT_EQ(normalize_build_channel(std::nullopt), "commercial");
  EXPECT_EQ(normalize_build_channel(""), "commercial");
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
  EXPECT_EQ(read_packaged_build_channel(write("a.json", "[1]")), std::nullopt);
  EXPECT_EQ(read_packaged_build_channel(write("b.json", "{}")), std::nullopt);
  EXPECT_EQ(read_packaged_build_channel(write("c.json", "\xEF\xBB\xBF{\"build_channel\": \"dev\"}")),
            "dev");
  EXPECT_EQ(read_packaged_build_channel(write("d.json", "not json")), std::nullopt);
  EXPECT_EQ(read_packaged_build_channel(dir / "missing.json"), std::nullopt);
}

TEST(BuildChannel, CommercialSecretRuntimeHasNoAliases) {
  Environment env{{"TARVELO_DESKTOP_RUNTIME", "1"}, {"APP_BUILD_CHANNEL", "beta"}};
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
