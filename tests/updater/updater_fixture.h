// A data home with the settings installed for updater tests: the `dev`
// channel (unless a suite asks for another), the updater configured with
// short helper timings and no pinned key, an installation folder under the
// system's temporary folder (outside the data home and the source tree), and
// helpers that write manifests and installers.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "core/shell_test_home.h"
#include "support/crypto.h"
#include "support/json_file.h"
#include "support/text.h"
#include "test_installation.h"
#include "updater/config.h"
#include "updater/update_error.h"
#include "updater/update_notice.h"
#include "updater/updates_folder.h"

namespace tarvelo::testing {

using ::testing::HasSubstr;
using ::testing::Not;
using updater::Json;

inline void write_text(const std::filesystem::path& path, const std::string& text) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// The fake installer of the tests (tests/updater/fake_installer.sh).
inline std::string fake_installer_text() {
  return read_file(std::filesystem::path(TARVELO_TEST_SOURCE_DIR) /
                   "tests/updater/fake_installer.sh");
}

class UpdaterTest : public ShellTestHome {
 protected:
  void SetUp() override {
    ShellTestHome::SetUp();
    installation_ = std::make_unique<TestInstallation>();
    appdata_ = installation_->appdata;
    install_dir_ = installation_->install_dir;
    set("LOCALAPPDATA", appdata_.string());
    config_ = std::make_unique<ScopedUpdaterConfig>();
    updater::UpdaterConfig config = updater::updater_config();
    configure(config);
    updater::set_updater_config_for_tests(config);
  }

  void TearDown() override {
    config_.reset();
    installation_.reset();
    ShellTestHome::TearDown();
  }

  std::map<std::string, std::optional<std::string>> extra_environment() override {
    return {{"APP_BUILD_CHANNEL", channel()}, {"TARVELO_APP_VERSION_OVERRIDE", std::nullopt}};
  }
  virtual std::string channel() { return "dev"; }
  virtual void configure(updater::UpdaterConfig&) {}

  // The message of the UpdateError `run` throws, or "passed".
  static std::string refusal(const std::function<void()>& run) {
    try {
      run();
      return "passed";
    } catch (const updater::UpdateError& e) {
      return e.what();
    }
  }

  std::filesystem::path updates_dir() { return updater::get_updates_dir(); }
  std::string update_log() { return read_file(updates_dir() / "update.log"); }
  Json read(const std::string& name) { return updater::read_json(updates_dir() / name); }

  // A manifest of `version` whose installer is `installer` (its real size and
  // digest unless overridden).
  Json manifest_for(const std::string& version, const std::string& package_url,
                    const std::string& installer_bytes) {
    return Json{{"product", "Tarvelo"},
                {"version", version},
                {"channel", channel()},
                {"package_type", "installer"},
                {"package_name", "Tarvelo-Setup-" + version + ".exe"},
                {"package_url", package_url},
                {"sha256", support::sha256_hex(installer_bytes)},
                {"size_bytes", installer_bytes.size()},
                {"notes", Json::array({"Ātrāka rēķinu saglabāšana."})},
                {"release_date", "2024-05-01"},
                {"requires_restart", true},
                {"min_supported_version", "0.9.0"}};
  }

  // Writes the installer and its manifest into a source folder of the test;
  // returns the manifest's path.
  std::filesystem::path publish(const Json& manifest, const std::string& installer_bytes,
                                const std::string& folder = "source") {
    const std::filesystem::path dir = root_ / folder;
    std::filesystem::path installer = dir / manifest["package_name"].get<std::string>();
    write_text(installer, installer_bytes);
    std::filesystem::permissions(installer, std::filesystem::perms::owner_exec,
                                 std::filesystem::perm_options::add);
    std::filesystem::path path = dir / "update_manifest.json";
    write_text(path, support::dump_json(manifest));
    return path;
  }

  std::unique_ptr<TestInstallation> installation_;
  std::unique_ptr<ScopedUpdaterConfig> config_;
  std::filesystem::path appdata_;
  std::filesystem::path install_dir_;
};

}  // namespace tarvelo::testing
