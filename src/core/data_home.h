// The data home: where all runtime data of the application lives, the map of its
// folders, the metadata files written on a fresh data home, and the desktop-run
// marker of the environment.
//
// Every function that takes an `Environment*` reads the process environment when
// given none. Nothing is cached. Failures to create a folder or write a file are
// std::filesystem errors and are not caught here.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tarvelo::core {

using Environment = std::map<std::string, std::string>;

inline constexpr std::string_view APPDATA_DIR_NAME = "Tarvelo";

// A copy of the process environment.
Environment process_environment();

// The value of `name` in `env` (or the process environment), if set.
std::optional<std::string> env_value(const Environment* env, const std::string& name);

// `~` or `~/...` expanded to the user's home folder; any other path unchanged.
std::filesystem::path expand_user(const std::string& path);

// TARVELO_DESKTOP_RUNTIME, trimmed and lower-cased, is 1, on, yes or true.
bool is_desktop_runtime_enabled(const Environment* env = nullptr);

// `<appdata>/Tarvelo`; with an empty `appdata`, LOCALAPPDATA or `<home>/AppData/Local`.
std::filesystem::path get_appdata_base_path(const std::string& appdata = {},
                                            const Environment* env = nullptr);

// TARVELO_DATA_HOME (with `~` expanded) when set and not empty, else the default.
std::filesystem::path get_runtime_base_path(const Environment* env = nullptr);

// `<data home>/window`: the desktop window's own private state (its cookie
// store while it is open). Outside the profile, so no backup takes it; not
// one of the named folders, so nothing creates it but the window.
std::filesystem::path get_window_state_dir(const Environment* env = nullptr);

// The 31 named folders under a base folder, in their fixed order.
class RuntimeDirectories {
 public:
  explicit RuntimeDirectories(const std::filesystem::path& base);
  // The folder of `key`; throws std::out_of_range for an unknown key.
  const std::filesystem::path& at(std::string_view key) const;
  const std::vector<std::pair<std::string, std::filesystem::path>>& entries() const {
    return entries_;
  }

 private:
  std::vector<std::pair<std::string, std::filesystem::path>> entries_;
};

// The per-type document folders that nothing creates any more.
const std::vector<std::string>& legacy_profile_document_directory_keys();

// The map under `base`, or under the data home when no base is given.
RuntimeDirectories get_runtime_directories(const std::optional<std::filesystem::path>& base = {},
                                           const Environment* env = nullptr);

// Writes the metadata files that are missing under `base`; their folders must exist.
// Existing files are never read or rewritten.
void ensure_runtime_metadata_files(const std::filesystem::path& base);

// Creates every folder of the map except the legacy ones, then the missing metadata files.
RuntimeDirectories ensure_runtime_directories(const std::optional<std::filesystem::path>& base = {},
                                              const Environment* env = nullptr);

// Resolves the data home from `env`, creates its folders and metadata files, and marks
// `env` as a desktop run with that data home. Returns the data home.
std::filesystem::path configure_desktop_runtime_environment(Environment& env);

}  // namespace tarvelo::core
