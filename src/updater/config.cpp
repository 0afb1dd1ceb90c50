// The updater's build settings.
#include "updater/config.h"

#include <cstdlib>
#include <mutex>

// The build settings come from src/updater/CMakeLists.txt.
#if !defined(TARVELO_UPDATE_MANIFEST_URL) || !defined(TARVELO_UPDATE_MANIFEST_PUBLIC_KEY) || \
    !defined(TARVELO_INSTALLER_APP_ID)
#error "the updater's build settings are not defined"
#endif

namespace tarvelo::updater {
namespace {

// Guards test_config, which set_updater_config_for_tests writes and updater_config reads, possibly
// from different threads.
std::mutex config_mutex;
// Empty until a test installs a configuration; while set, it replaces the build configuration as a
// whole.
std::optional<UpdaterConfig> test_config;

}  // namespace

UpdaterConfig build_updater_config() {
  UpdaterConfig config;
  config.commercial_manifest_url = TARVELO_UPDATE_MANIFEST_URL;
  config.manifest_public_key = TARVELO_UPDATE_MANIFEST_PUBLIC_KEY;
  // Only a set and non-empty variable replaces the compiled-in key.
  if (const char* key = std::getenv("UPDATE_MANIFEST_PUBLIC_KEY"); key && *key)
    config.manifest_public_key = key;
  config.installer_app_id = TARVELO_INSTALLER_APP_ID;
  config.smoke_test_markers = {"tarvelo-smoke-install", "tarvelo_installer_smoke"};
  return config;
}

UpdaterConfig updater_config() {
  {
    std::lock_guard lock(config_mutex);
    // Returns a copy made under the lock, so a later swap leaves the caller's value alone.
    if (test_config) return *test_config;
  }
  return build_updater_config();
}

void set_updater_config_for_tests(std::optional<UpdaterConfig> config) {
  std::lock_guard lock(config_mutex);
  test_config = std::move(config);
}

}  // namespace tarvelo::updater
