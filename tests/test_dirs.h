// Fresh folders for tests under the build folder (never under a path with a
// `tmp`, `temp` or `cache` segment, which the documents-folder rules refuse).
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#ifndef TARVELO_TEST_BUILD_DIR
#error "TARVELO_TEST_BUILD_DIR must be defined by the test build"
#endif

namespace tarvelo::testing {

// An empty folder `<build>/test-homes/<suite>.<test>/<name>`, removed and made
// anew. The running test's name keeps tests that ctest runs side by side apart.
inline std::filesystem::path fresh_test_dir(const std::string& name) {
  std::filesystem::path dir = std::filesystem::path(TARVELO_TEST_BUILD_DIR) / "test-homes";
  if (const auto* test = ::testing::UnitTest::GetInstance()->current_test_info()) {
    std::string leaf = std::string(test->test_suite_name()) + "." + test->name();
    for (char& c : leaf) {
      if (c == '/') c = '_';  // parameterised tests
    }
    dir /= leaf;
  }
  dir /= name;
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

// The whole content of a file; empty when it is missing or unreadable.
inline std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream content;
  content << in.rdbuf();
  return content.str();
}

}  // namespace tarvelo::testing
