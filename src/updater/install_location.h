// Where the application is installed and whether a folder may receive the
// installer: the matching over uninstall entries (there are none on Linux,
// so the search falls back to the default folder under LOCALAPPDATA, but the
// matching is the same for any given entries), the folder safety check and
// the application executable check.
//
// An entry counts as this application's only when its folder holds the
// application's executable, so an unrelated program that merely mentions
// the name is never overwritten.
//
// Threads: safe from any thread. Errors: UpdateError (English messages for
// the folder safety refusals, Latvian for the rest).
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "core/data_home.h"
#include "updater/json.h"

namespace tarvelo::updater {

inline constexpr const char* APPLICATION_EXECUTABLE_NAME = "Tarvelo.exe";

// One uninstall entry as read from the system's list of installed programs.
struct UninstallEntry {
  std::string root;      // "HKCU" or "HKLM"
  std::string subkey;    // the searched key
  std::string key_name;  // the entry's own key
  std::map<std::string, std::string> values;
};

// The system's uninstall entries in search order: none on Linux.
std::vector<UninstallEntry> iter_uninstall_registry_entries();

// The installation information (install_dir, source, app_id, registry_root,
// registry_subkey, registry_key_name, display_name, uninstall_string) from
// `entries`, else the default folder `<LOCALAPPDATA>/Programs/Tarvelo` when it
// exists; UpdateError when neither gives a folder.
Json resolve_installation_info(const std::vector<UninstallEntry>& entries,
                               const core::Environment* env = nullptr);
Json resolve_installation_info();

// The data folders that never receive the installer.
std::vector<std::filesystem::path> protected_runtime_dirs();

// `folder` made absolute, or UpdateError "Unsafe install dir: <label>.".
std::filesystem::path validate_install_dir_safety(const std::filesystem::path& folder);

// The full path of Tarvelo.exe in `install_dir` (after the folder check), or
// UpdateError.
std::filesystem::path validate_application_executable(const std::filesystem::path& install_dir);

// Product text normalisation: NFKD, combining marks removed, lower case.
std::string normalize_product_text(std::string_view text);

}  // namespace tarvelo::updater
