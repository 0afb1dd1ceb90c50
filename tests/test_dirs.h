// Fresh folders for tests, in a place the documents-folder rules accept
// wherever the checkout and the build folder lie: under the build folder
// when its path is acceptable, else in a folder of this test process under
// the user's home, removed when the process ends. Tests make data homes and
// documents folders inside these, so a clone under /tmp builds and passes.
#pragma once

#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <sstream>
#include <string>
#include <system_error>

#ifndef TARVELO_TEST_BUILD_DIR
#error "TARVELO_TEST_BUILD_DIR must be defined by the test build"
#endif

namespace tarvelo::testing {

namespace test_dirs_detail {

// The segment names the documents-folder rules refuse, compared without
// case. Kept here rather than reached through core, so that tests of the
// lowest modules can use this header too.
inline bool has_refused_segment(const std::filesystem::path& path) {
  static const char* const refused[] = {"tmp", "temp", "cache", "program files",
                                        "program files (x86)"};
  for (const std::filesystem::path& segment : path) {
    std::string name = segment.string();
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const char* word : refused)
      if (name == word) return true;
  }
  return false;
}

inline bool acceptable(const std::filesystem::path& folder) {
  std::error_code ec;
  const std::filesystem::path resolved = std::filesystem::weakly_canonical(folder, ec);
  return !ec && !has_refused_segment(resolved);
}

// The user's home as the process found it: tests point HOME elsewhere while
// they run, so it is read once when the test program loads.
inline std::string initial_home() {
  if (const char* home = std::getenv("HOME"); home && *home) return home;
  if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_dir) return entry->pw_dir;
  return {};
}
inline const std::string user_home = initial_home();

// Folders left behind by test processes that ended without cleaning up (a
// crash, a kill): named "<pid>-<random>", their process no longer exists.
inline void remove_abandoned_runs(const std::filesystem::path& base) {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(base, ec)) {
    const std::string name = entry.path().filename().string();
    const auto dash = name.find('-');
    if (dash == 0 || dash == std::string::npos) continue;
    char* end = nullptr;
    const long pid = std::strtol(name.c_str(), &end, 10);
    if (end != name.c_str() + dash || pid <= 0) continue;
    if (::kill(static_cast<pid_t>(pid), 0) == -1 && errno == ESRCH) {
      std::error_code ignored;
      std::filesystem::remove_all(entry.path(), ignored);
    }
  }
}

// Where this process makes its test folders; chosen on first use.
class TestHomesRoot {
 public:
  TestHomesRoot() : owner_(::getpid()) {
    const std::filesystem::path in_build =
        std::filesystem::path(TARVELO_TEST_BUILD_DIR) / "test-homes";
    if (acceptable(in_build)) {
      path_ = in_build;
      return;
    }
    const std::filesystem::path base = std::filesystem::path(user_home) / ".tarvelo-test-homes";
    if (user_home.empty() || !acceptable(base)) {
      std::cerr << "test folders: neither " << in_build << " nor " << base
                << " is a place the documents-folder rules accept; tests that choose a "
                   "documents folder will fail\n";
      path_ = in_build;
      return;
    }
    std::filesystem::create_directories(base);
    remove_abandoned_runs(base);
    std::random_device random;
    std::ostringstream name;
    name << owner_ << '-' << std::hex << random() << random();
    path_ = base / name.str();
    std::filesystem::create_directories(path_);
    per_run_ = true;
  }
  // A forked child that exits normally must not take its parent's folders.
  ~TestHomesRoot() {
    if (!per_run_ || ::getpid() != owner_) return;
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TestHomesRoot(const TestHomesRoot&) = delete;
  TestHomesRoot& operator=(const TestHomesRoot&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  pid_t owner_;
  std::filesystem::path path_;
  bool per_run_ = false;
};

}  // namespace test_dirs_detail

// `<build>/test-homes`, or this process's own folder under the user's home
// when the build folder's path has a segment the documents-folder rules
// refuse (such as `tmp`).
inline const std::filesystem::path& test_homes_root() {
  static const test_dirs_detail::TestHomesRoot root;
  return root.path();
}

// An empty folder `<root>/<suite>.<test>/<name>`, removed and made anew. The
// running test's name keeps tests that ctest runs side by side apart.
inline std::filesystem::path fresh_test_dir(const std::string& name) {
  std::filesystem::path dir = test_homes_root();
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
