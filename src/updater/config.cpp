// The updater's build settings.
#include "updater/config.h"

#include <cstdlib>
#include <mutex>

#ifndef TARVELO_UPDATE_MANIFEST_URL
#define TARVELO_UPDATE_MANIFEST_URL \
  "https://downloads.tarvelo.lv/downloads/updates/commercial/update_manifest.json"
#endif
#ifndef TARVELO_UPDATE_MANIFEST_PUBLIC_KEY
#define TARVELO_UPDATE_MANIFEST_PUBLIC_KEY ""
#endif
#ifndef TARVELO_INSTALLER_APP_ID
#define TARVELO_INSTALLER_APP_ID "{6F3C2A8E-4B1D-4E7A-9C55-2D8B7E1F0A93}"
#endif

namespace tarvelo::updater {
namespace {

std::mutex config_mutex;
std::optional<UpdaterConfig> test_config;

UpdaterConfig build_config() {
  UpdaterConfig config;
  config.commercial_manifest_url = TARVELO_UPDATE_MANIFEST_URL;
  config.manifest_public_key = TARVELO_UPDATE_MANIFEST_PUBLIC_KEY;
  if (const char* key = std::getenv("UPDATE_MANIFEST_PUBLIC_KEY"); key && *key)
    config.manifest_public_key = key;
  config.installer_app_id = TARVELO_INSTALLER_APP_ID;
  config.smoke_test_markers = {"tarvelo-smoke-install", "tarvelo_installer_smoke"};
  return config;
}

}  // namespace

UpdaterConfig updater_config() {
  {
    std::lock_guard lock(config_mutex);
    if (test_config) return *test_config;
  }
  return build_config();
}

void set_updater_config_for_tests(std::optional<UpdaterConfig> config) {
  std::lock_guard lock(config_mutex);
  test_config = std::move(config);
}

}  // namespace tarvelo::updater
