// Fresh folders for tests under the build folder (never under a path with a
// `tmp`, `temp` or `cache` segment, which the documents-folder rules refuse).
#pragma once

#include <filesystem>
#include <string>

#ifndef TARVELO_TEST_BUILD_DIR
#error "TARVELO_TEST_BUILD_DIR must be defined by the test build"
#endif

namespace tarvelo::testing {

// An empty folder `<build>/test-homes/<name>`, removed and made anew.
inline std::filesystem::path fresh_test_dir(const std::string& name) {
  std::filesystem::path dir = std::filesystem::path(TARVELO_TEST_BUILD_DIR) / "test-homes" / name;
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

}  // namespace tarvelo::testing
