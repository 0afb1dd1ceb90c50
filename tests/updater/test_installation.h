// What every updater test needs outside the data home: an installation
// folder `<LOCALAPPDATA>/Programs/Tarvelo` under the system's temporary
// folder (outside the data home and the source tree, where the folder safety
// check would refuse it), and the updater configured for tests (no pinned
// key, a manifest address nobody answers, quick helper polling).
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "updater/config.h"
#include "updater/update_notice.h"

namespace tarvelo::testing {

class TestInstallation {
 public:
  TestInstallation() {
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    appdata = std::filesystem::temp_directory_path() /
              ("tarvelo-updater-" + std::to_string(::getpid()) + "-" + test->test_suite_name() +
               "." + test->name());
    std::filesystem::remove_all(appdata);
    install_dir = appdata / "Programs" / "Tarvelo";
    std::filesystem::create_directories(install_dir);
  }
  ~TestInstallation() {
    std::error_code ec;
    std::filesystem::remove_all(appdata, ec);
  }
  TestInstallation(const TestInstallation&) = delete;
  TestInstallation& operator=(const TestInstallation&) = delete;

  std::filesystem::path appdata;      // LOCALAPPDATA
  std::filesystem::path install_dir;  // the default installation folder
};

inline updater::UpdaterConfig updater_test_config() {
  updater::UpdaterConfig config = updater::build_updater_config();
  config.manifest_public_key.clear();
  config.commercial_manifest_url = "http://127.0.0.1:9/update_manifest.json";
  config.helper.timeout_seconds = 60;  // a test of the timeout sets its own
  config.helper.poll_milliseconds = 50;
  config.helper.relaunch_check_seconds = 0.3;
  return config;
}

// Installs the test configuration and a new run id; puts the build's back.
class ScopedUpdaterConfig {
 public:
  ScopedUpdaterConfig() {
    updater::set_updater_config_for_tests(updater_test_config());
    updater::reset_runtime_id_for_tests();
  }
  ~ScopedUpdaterConfig() { updater::set_updater_config_for_tests(std::nullopt); }
  ScopedUpdaterConfig(const ScopedUpdaterConfig&) = delete;
  ScopedUpdaterConfig& operator=(const ScopedUpdaterConfig&) = delete;
};

}  // namespace tarvelo::testing
