// A fresh folder per test, under the build folder.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace tarvelo::platform::testing {

// <build>/test-homes/platform/<suite>.<test>/, emptied before the test.
inline std::filesystem::path fresh_test_home() {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string leaf = std::string(info->test_suite_name()) + "." + info->name();
  for (char& c : leaf) {
    if (c == '/') c = '_';
  }
  const auto dir = std::filesystem::path(TARVELO_TEST_BUILD_DIR) / "test-homes" / "platform" / leaf;
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

}  // namespace tarvelo::platform::testing
