/*
 * Exercises the environment readers for integers, lists and switches, each taking a fallback when
 * its variable is absent. Also checks the .env loader, which sets only variables the process does
 * not already have.
 */
#include "core/env.h"

#include <gtest/gtest.h>

#include <fstream>

#include "test_dirs.h"

namespace tarvelo::core {
namespace {

TEST(Env, IntegerRule) {
  Environment env{{"LOG_MAX_BYTES", " 1000 "}};
  EXPECT_EQ(env_int("LOG_MAX_BYTES", 5, &env), 1000);
  env = {};
  EXPECT_EQ(env_int("LOG_MAX_BYTES", 5, &env), 5);
  // Any value that is not a whole integer after trimming throws ConfigurationError naming the
  // variable. This includes empty text, a decimal and a twenty-digit number.
  for (const char* bad : {"abc", "", "12x", "1.5", "99999999999999999999"}) {
    env = {{"LOG_MAX_BYTES", bad}};
    try {
      env_int("LOG_MAX_BYTES", 5, &env);
      FAIL() << bad;
    } catch (const ConfigurationError& e) {
      EXPECT_STREQ(e.what(), "LOG_MAX_BYTES must be an integer.");
    }
  }
}

TEST(Env, ListAndSwitchRules) {
  const std::vector<std::string> fallback{"127.0.0.1", "localhost"};
  Environment env{{"WEB_ALLOWED_HOSTS", " a , ,b"}};
  EXPECT_EQ(env_list("WEB_ALLOWED_HOSTS", fallback, &env), (std::vector<std::string>{"a", "b"}));
  env = {{"WEB_ALLOWED_HOSTS", ""}};
  // Items are trimmed and empty items dropped, and a list that ends up empty gives the fallback.
  EXPECT_EQ(env_list("WEB_ALLOWED_HOSTS", fallback, &env), fallback);

  env = {{"WEB_DEBUG", "maybe"}};
  // A set but unrecognized or empty value reads as false, not as the fallback; only an absent
  // variable gives the fallback.
  EXPECT_FALSE(env_bool("WEB_DEBUG", true, &env));
  env = {{"WEB_DEBUG", ""}};
  EXPECT_FALSE(env_bool("WEB_DEBUG", true, &env));
  env = {};
  EXPECT_TRUE(env_bool("WEB_DEBUG", true, &env));
  env = {{"WEB_DEBUG", " YES "}};
  EXPECT_TRUE(env_bool("WEB_DEBUG", false, &env));
}

TEST(Env, DotenvKeepsVariablesAlreadySet) {
  auto dir = testing::fresh_test_dir("dotenv");
  {
    std::ofstream out(dir / ".env");
    out << "# comment\nTARVELO_T_NEW=fresh\nexport TARVELO_T_QUOTED=\"a b\"\nTARVELO_T_SET=file\n";
  }
  setenv("TARVELO_T_SET", "process", 1);
  load_dotenv(dir / ".env");
  // A missing file is ignored without error. Comments, export prefixes and quotes in the file are
  // handled, and TARVELO_T_SET keeps its process value.
  load_dotenv(dir / "missing.env");
  EXPECT_STREQ(std::getenv("TARVELO_T_NEW"), "fresh");
  EXPECT_STREQ(std::getenv("TARVELO_T_QUOTED"), "a b");
  EXPECT_STREQ(std::getenv("TARVELO_T_SET"), "process");
}

}  // namespace
}  // namespace tarvelo::core
