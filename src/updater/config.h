// The updater's build settings and the timings of its helper.
//
// Build settings come from the build (CMake cache values, compiled in):
// the commercial manifest address, the pinned manifest public key, the
// installer's application id and the two smoke-test path markers. The public
// key may also come from the environment (UPDATE_MANIFEST_PUBLIC_KEY, when set
// and not empty), so a build without a pinned key can still be given one.
//
// Tests install a configuration of their own (short helper timings, a
// loopback manifest address). Threads: updater_config() may be called from
// any thread; the test override is swapped under a lock.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace tarvelo::updater {

struct HelperTimings {
  int timeout_seconds = 90;           // the whole wait for the processes to stop
  int poll_milliseconds = 500;        // between two process look-ups
  double relaunch_check_seconds = 3;  // from the relaunch to the look at the new process
  // The longest the helper waits for the installer before it gives up.
  int installer_timeout_seconds = 30 * 60;
  bool operator==(const HelperTimings&) const = default;
};

struct UpdaterConfig {
  std::string commercial_manifest_url;
  // Base64 of the 32-byte Ed25519 public key; empty: manifests are not signed.
  std::string manifest_public_key;
  std::string installer_app_id;
  std::vector<std::string> smoke_test_markers;
  HelperTimings helper;
  int manifest_timeout_seconds = 15;
  int package_timeout_seconds = 600;
};

// The configuration in force (the test override when one is installed).
UpdaterConfig updater_config();

// The build's own configuration, whatever override is installed.
UpdaterConfig build_updater_config();

// Installs `config` for tests; no value goes back to the build's.
void set_updater_config_for_tests(std::optional<UpdaterConfig> config);

}  // namespace tarvelo::updater
