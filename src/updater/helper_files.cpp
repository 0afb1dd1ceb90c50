// The helper's script, configuration and result file names.
#include "updater/helper_files.h"

#include <nlohmann/json.hpp>

#include "support/json_file.h"
#include "updater/config.h"
#include "updater/helper_scripts.h"
#include "updater/install_location.h"
#include "updater/updates_folder.h"
#include "updater/versions.h"

namespace tarvelo::updater {
namespace fs = std::filesystem;

// Built once, on the first call, and returned by reference. The order of the vector is the order
// in which the switches reach the installer.
const std::vector<std::string>& default_installer_args() {
  static const std::vector<std::string> args = {"/SILENT", "/SUPPRESSMSGBOXES", "/NORESTART",
                                                "/CLOSEAPPLICATIONS", "/FORCECLOSEAPPLICATIONS"};
  return args;
}

// The operation id is part of the name, so each operation has its own configuration file.
fs::path helper_config_path(const std::string& operation_id) {
  return updates_file("run_update_installer_config_" + operation_id + ".json");
}

// Named per operation like the configuration, so results of different operations do not overwrite
// each other.
fs::path helper_result_path(const std::string& operation_id) {
  return updates_file("update_helper_result_" + operation_id + ".json");
}

fs::path write_update_helper_script() {
  const fs::path path = updates_file(HELPER_SCRIPT_NAME);
  const std::string_view text = posix_helper_script_text();
  std::optional<std::string> current = support::read_file_bytes(path);
  // An identical script is left untouched: there is no rewrite and no change to its permissions.
  if (current && *current == text) return path;
  // Written whole under a temporary name beside it, then renamed over it.
  support::write_file_atomic(path, text,
                             fs::perms::owner_read | fs::perms::owner_write |
                                 fs::perms::owner_exec | fs::perms::group_read |
                                 fs::perms::others_read);
  return path;
}

fs::path write_update_helper_config(const fs::path& installer, const fs::path& install_dir,
                                    const std::vector<long>& wait_pids,
                                    const std::string& operation_id,
                                    const std::string& target_version) {
  // Both checks run again here (validate_application_executable repeats the folder check) and
  // throw UpdateError before any file is written.
  const fs::path folder = validate_install_dir_safety(install_dir);
  const fs::path executable = validate_application_executable(folder);
  Json pids = Json::array();
  // Process ids of zero and below are skipped.
  for (long pid : wait_pids)
    if (pid > 0) pids.push_back(pid);
  // Read through updater_config(), so the timings of a test override reach the helper.
  const HelperTimings timings = updater_config().helper;
  const fs::path config_path = helper_config_path(operation_id);
  const fs::path result_path = helper_result_path(operation_id);
  // from_version is the running version. installer_path goes through resolve_path, and the folder
  // and executable are the values the checks returned.
  Json config{{"operation_id", operation_id},
              {"from_version", get_current_version()},
              {"target_version", target_version},
              {"installer_path", resolve_path(installer).string()},
              {"install_dir", folder.string()},
              {"application_executable", executable.string()},
              {"helper_result_path", result_path.string()},
              {"status_path", updates_file(STATUS_FILE).string()},
              {"log_path", updates_file(UPDATE_LOG_FILE).string()},
              {"wait_pids", pids},
              {"timeout_seconds", timings.timeout_seconds},
              {"extra_installer_args", default_installer_args()}};
  // Only a configuration with other timings (tests) names them; the helper
  // keeps its own defaults otherwise.
  const HelperTimings defaults;
  // Compared against a default-constructed HelperTimings. timeout_seconds is always written; the
  // other three are written only when any field differs.
  if (!(timings == defaults)) {
    config["poll_interval_milliseconds"] = timings.poll_milliseconds;
    config["relaunch_check_seconds"] = timings.relaunch_check_seconds;
    config["installer_timeout_seconds"] = timings.installer_timeout_seconds;
  }
  // The log line comes after the write, so a write that throws leaves no log entry.
  write_json(config_path, config);
  append_update_log("Helper configuration written: operation_id=" + operation_id + " config=" +
                    config_path.filename().string() + " result=" + result_path.filename().string());
  return config_path;
}

}  // namespace tarvelo::updater
