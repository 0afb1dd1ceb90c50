// The login preferences file `config/login_preferences.json`: the user name of
// the last successful login, offered on the login form. It never holds a
// password or any other credential.
//
// Reading never fails (a missing or malformed file is an empty object);
// writing replaces the file atomically and keeps its other keys. Thread-safe.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace tarvelo::core {

inline constexpr const char* LOGIN_PREFERENCES_FILE = "login_preferences.json";
inline constexpr const char* LAST_SUCCESSFUL_USERNAME_KEY = "last_successful_username";

std::filesystem::path login_preferences_path();
nlohmann::ordered_json read_login_preferences();
void write_login_preferences(const nlohmann::ordered_json& preferences);

// The stored name, trimmed; empty when none.
std::string get_last_successful_username();
// Stores the name; an empty (trimmed) name is ignored.
void save_last_successful_username(std::string_view username);

}  // namespace tarvelo::core
