// The version-consistency checks over a copy of this repository's version
// inputs, and the command's lines and exit status.
#include "core/version_consistency.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>

#include "run_process.h"
#include "test_dirs.h"

namespace tarvelo::core {
namespace {
namespace fs = std::filesystem;
using ::testing::HasSubstr;

// The version inputs are copied from the source tree into each test's folder.
const char* const kInputs[] = {"src/core/settings.cpp", "build_scripts/version_info.txt",
                               "installer/version.iss", "installer/Tarvelo.iss",
                               "build_scripts/make_update_manifest.ps1"};

class VersionInputs : public ::testing::Test {
 protected:
  void SetUp() override {
    repo_ = testing::fresh_test_dir("version-consistency");
    for (const char* input : kInputs) {
      fs::create_directories((repo_ / input).parent_path());
      fs::copy_file(fs::path(TARVELO_TEST_SOURCE_DIR) / input, repo_ / input);
    }
  }
  // Replaces every match of the pattern in the whole file. The text is read in full before the
  // file is reopened with truncation, which would otherwise empty it before it is read.
  void edit(const char* input, const std::string& pattern, const std::string& replacement) {
    std::ifstream in(repo_ / input);
    std::stringstream text;
    text << in.rdbuf();
    std::ofstream(repo_ / input, std::ios::trunc)
        << std::regex_replace(text.str(), std::regex(pattern), replacement);
  }
  // The empty app folder inside the copy is passed as the application directory, so the command
  // checks the copied, possibly edited inputs.
  testing::ProcessResult command() {
    fs::create_directories(repo_ / "app");
    return testing::run_process(
        {std::string(TARVELO_TEST_BUILD_DIR) + "/tarvelo", "--manage", "check_version_consistency"},
        {{"TARVELO_APP_DIR", (repo_ / "app").string()},
         {"TARVELO_DATA_HOME", (repo_ / "home").string()},
         {"TARVELO_DESKTOP_RUNTIME", "1"},
         {"LOG_LEVEL", "CRITICAL"}});
  }
  fs::path repo_;
};

// All 14 checks pass on the unedited copy, and the command prints "OK" and then each check as " -
// name: value".
TEST_F(VersionInputs, TheRepositoryIsConsistentAndTheCommandSaysOk) {
  std::vector<VersionCheck> checks = collect_version_consistency_checks(repo_);
  ASSERT_EQ(checks.size(), 14u);
  for (const VersionCheck& c : checks) EXPECT_TRUE(c.ok) << c.name << ": " << c.actual;
  EXPECT_EQ(checks[12].name, "manifest generator reads version asset JSON");
  EXPECT_TRUE(version_consistency_failures(repo_).empty());

  testing::ProcessResult run = command();
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_THAT(run.output, HasSubstr("OK\n - core/version.h APP_VERSION: 1.0.0\n"));
  EXPECT_THAT(run.output, HasSubstr(" - installer/version.iss MyAppFileVersion: 1.0.0.0\n"));
}

// Six edits make seven checks fail, because the settings edit both drops the constant and adds an
// environment fallback. The list follows the order of the checks, not of the edits, and each entry
// pairs the check's name with its actual value.
TEST_F(VersionInputs, EachDriftIsNamedWithBothValues) {
  // Removing the define line leaves the product version empty, which shows up as "actual ''".
  edit("installer/version.iss", "#define MyAppProductVersion[^\\n]*\\n", "");
  edit("installer/version.iss", "MyAppVersion \"1.0.0\"", "MyAppVersion \"1.0.1\"");
  edit("installer/Tarvelo.iss", "\\[Setup\\]", "#define MyAppVersion \"1.0.0\"\n[Setup]");
  edit("build_scripts/version_info.txt", "'FileVersion', '1.0.0.0'", "'FileVersion', '1.0.0.9'");
  // Renaming the key makes the minimum supported version read as empty.
  edit("build_scripts/make_update_manifest.ps1", "min_supported_version", "minimum");
  edit("src/core/settings.cpp", "s.app_version = APP_VERSION;",
       "s.app_version = env(\"APP_VERSION\", APP_VERSION);");

  std::vector<std::string> failed;
  for (const VersionCheck& c : version_consistency_failures(repo_))
    failed.push_back(c.name + "=" + c.actual);
  EXPECT_EQ(failed,
            (std::vector<std::string>{"settings takes APP_VERSION from core/version.h=missing",
                                      "settings has no APP_VERSION environment fallback=present",
                                      "version_info.txt FileVersion=1.0.0.9",
                                      "installer/version.iss MyAppVersion=1.0.1",
                                      "installer/version.iss MyAppProductVersion=",
                                      "Tarvelo.iss has no inline MyAppVersion=present",
                                      "manifest generator min supported version="}));

  // The command exits with 1 and prints expected and actual for each failure, ending with a
  // CommandError.
  testing::ProcessResult run = command();
  EXPECT_EQ(run.status, 1);
  EXPECT_THAT(run.output, HasSubstr("Version mismatch detected\n"));
  EXPECT_THAT(
      run.output,
      HasSubstr(" - installer/version.iss MyAppProductVersion: expected '1.0.0', actual ''\n"));
  EXPECT_THAT(run.output, HasSubstr("CommandError: Version mismatch detected"));
}

// A missing input throws filesystem_error instead of being counted as a failed check, and the
// command then exits with 1.
TEST_F(VersionInputs, AMissingInputStopsTheChecks) {
  fs::remove(repo_ / "installer/Tarvelo.iss");
  EXPECT_THROW(collect_version_consistency_checks(repo_), fs::filesystem_error);
  EXPECT_EQ(command().status, 1);
}

}  // namespace
}  // namespace tarvelo::core
