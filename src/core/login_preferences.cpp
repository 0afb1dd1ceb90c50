// The last successful user name in config/login_preferences.json.
#include "core/login_preferences.h"

#include <nlohmann/json.hpp>

#include "core/data_home.h"
#include "core/settings.h"
#include "support/json_file.h"
#include "support/text.h"
#include "support/private_folders.h"

namespace tarvelo::core {
namespace fs = std::filesystem;

// The settings' config folder wins when settings are loaded and name one; otherwise the runtime
// directories' "config" entry is used, and `.at` throws if that entry is absent.
fs::path login_preferences_path() {
  if (has_settings() && !settings().config_dir.empty())
    return settings().config_dir / LOGIN_PREFERENCES_FILE;
  return get_runtime_directories().at("config") / LOGIN_PREFERENCES_FILE;
}

nlohmann::ordered_json read_login_preferences() {
  return support::read_json_object(login_preferences_path());
}

// The parent folder is created first, so the first save on a fresh data home does not fail on a
// missing directory.
void write_login_preferences(const nlohmann::ordered_json& preferences) {
  const fs::path path = login_preferences_path();
  support::create_private_directories(path.parent_path());
  support::write_json_file(path, preferences);
}

std::string get_last_successful_username() {
  nlohmann::ordered_json preferences = read_login_preferences();
  auto it = preferences.find(LAST_SUCCESSFUL_USERNAME_KEY);
  if (it == preferences.end() || !it->is_string()) return {};
  return support::trim(it->get<std::string>());
}

// Reads the whole object and sets one key, so the file's other keys survive the write. A name made
// only of spaces leaves the file untouched.
void save_last_successful_username(std::string_view username) {
  std::string name = support::trim(username);
  if (name.empty()) return;
  nlohmann::ordered_json preferences = read_login_preferences();
  preferences[LAST_SUCCESSFUL_USERNAME_KEY] = name;
  write_login_preferences(preferences);
}

}  // namespace tarvelo::core
