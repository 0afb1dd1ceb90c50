// The helper's files in the updates folder: the script (written when it is
// missing or its text differs), its configuration per operation, and the
// name of its result file per operation.
//
// Threads: called inside the operation lock. Errors: std::filesystem errors
// for files that cannot be written; UpdateError from the folder and
// executable checks the configuration repeats.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace tarvelo::updater {

// The helper this platform runs.
inline constexpr const char* HELPER_SCRIPT_NAME = "run_update_installer.sh";

// The installer switches, in this order.
const std::vector<std::string>& default_installer_args();

std::filesystem::path helper_config_path(const std::string& operation_id);
std::filesystem::path helper_result_path(const std::string& operation_id);

// Writes the script through ".<name>.<32 hex>.tmp" and a rename when it is
// missing or differs; returns its path.
std::filesystem::path write_update_helper_script();

// Writes run_update_installer_config_<id>.json (after the folder and
// executable checks) and logs it; returns its path. Process ids of 0 and
// below are dropped.
std::filesystem::path write_update_helper_config(const std::filesystem::path& installer,
                                                 const std::filesystem::path& install_dir,
                                                 const std::vector<long>& wait_pids,
                                                 const std::string& operation_id,
                                                 const std::string& target_version);

}  // namespace tarvelo::updater
