// The installation start and the helper hand-over.
#include "updater/installation.h"

#include <unistd.h>

#include <cstdlib>

#include <nlohmann/json.hpp>

#include "db/database.h"
#include "platform/detached_process.h"
#include "support/logging.h"
#include "updater/helper_files.h"
#include "updater/install_location.h"
#include "updater/manifest.h"
#include "updater/prepare.h"
#include "updater/staged_installer.h"
#include "updater/update_check.h"
#include "updater/update_error.h"
#include "updater/update_status.h"
#include "updater/updates_folder.h"
#include "updater/versions.h"

namespace tarvelo::updater {
namespace fs = std::filesystem;
namespace {

// Placeholder written into the uninstall-entry log line for any installation field that is
// missing, null or empty, so every field still appears with a value.
constexpr const char* kNoValue = "-";

// json_text already yields an empty string for a missing or null key, so both cases, and an empty
// string value, print as "-".
std::string or_marker(const Json& object, const char* key) {
  std::string text = json_text(object, key);
  return text.empty() ? kNoValue : text;
}

// Formats ids for log lines: {4000, 3999} gives "[4000, 3999]" and an empty list gives "[]". The
// separator goes before every id except the first.
std::string pid_list(const std::vector<long>& pids) {
  std::string text = "[";
  for (std::size_t i = 0; i < pids.size(); ++i) text += (i ? ", " : "") + std::to_string(pids[i]);
  return text + "]";
}

Json pids_json(const std::vector<long>& pids) {
  Json list = Json::array();
  for (long pid : pids) list.push_back(pid);
  return list;
}

// What the installation start knows of the update it installs, step by step.
struct Installation {
  std::string id;
  // The pending-update record as read. The helper hand-over writes an extended copy of it back, so
  // its other keys are kept.
  Json pending;
  Json manifest;
  // Version of the running application, taken once when the pending update is read. It also stands
  // in for the target when the manifest has no version.
  std::string running;
  std::string target;
  std::string installer_text;
  Json refusal_keys;  // the keys of a refusal record, which marks this operation's failure
  Json hash_result;
  Json install_info;
  fs::path install_dir;
  fs::path executable;
  std::vector<long> wait_pids;
  // UTC timestamp taken after the target checks and before the executable check. It is stored as
  // helper_started_at in both later records.
  std::string started_at;
  fs::path config_path;
  fs::path result_path;
  fs::path log_path;
  Json waiting;  // the keys of the waiting record
  long helper_pid = 0;
};

// Only a pending update that is a JSON object can be installed. Otherwise the failure record
// carries just the operation id. A pending record without a manifest gives an empty manifest and
// an empty target version.
Installation read_pending_installation(const std::string& id) {
  std::optional<Json> pending = get_pending_update();
  if (!pending || !pending->is_object())
    fail_update("Nav sagatavota atjauninājuma, ko instalēt.", Json{{"operation_id", id}});
  Installation step;
  step.id = id;
  step.pending = *pending;
  step.manifest = pending->value("manifest", Json::object());
  step.running = get_current_version();
  step.target = json_text(step.manifest, "version");
  step.installer_text = json_text(*pending, "package_path");
  // Built once, so every later refusal in this start records the same five keys, whichever check
  // fails.
  step.refusal_keys = Json{{"operation_id", id},
                           {"manifest", step.manifest},
                           {"package_path", step.installer_text},
                           {"current_version", step.running},
                           {"target_version", step.target}};
  return step;
}

void record_install_requested(const Installation& step) {
  append_update_log("Update install requested: operation_id=" + step.id +
                    " current_version=" + step.running + " target_version=" + step.target +
                    " installer=" + step.installer_text);
  Json record = step.refusal_keys;
  record["message"] = "Atjauninājuma instalēšana pieprasīta.";
  save_update_status("install_requested", record);
}

// The target version, the staged installer and the installation folder;
// a refusal ends the start as this operation's failure.
void check_installation_target(Installation& step) {
  // The four checks run in order, and the first to throw stops the rest. An exception that
  // is_system_or_value_error accepts becomes this operation's failure with the refusal keys. Any
  // other exception is rethrown to start_update_installation.
  try {
    validate_target_version_is_newer(step.manifest);
    step.hash_result = validate_staged_installer_file(step.installer_text, step.manifest);
    step.install_info = resolve_installation_info();
    step.install_dir = validate_install_dir_safety(json_text(step.install_info, "install_dir"));
  } catch (const std::exception& e) {
    if (!is_system_or_value_error(e)) throw;
    fail_update(e.what(), step.refusal_keys);
  }
  // Wait ids are gathered only after the target, the installer file and the folder have been
  // accepted.
  step.wait_pids = collect_update_wait_pids();
  step.started_at = utc_now_iso();
  // Only UpdateError from the executable check is recorded as a refusal here; other exceptions
  // pass on unchanged.
  try {
    step.executable = validate_application_executable(step.install_dir);
  } catch (const UpdateError& e) {
    fail_update(e.what(), step.refusal_keys);
  }
  step.config_path = helper_config_path(step.id);
  step.result_path = helper_result_path(step.id);
  step.log_path = updates_file(UPDATE_LOG_FILE);
}

void log_installation_location(const Installation& step) {
  const Json& info = step.install_info;
  append_update_log("Resolved install directory for update: " + step.install_dir.string());
  append_update_log("Resolved AppId for update: " + or_marker(info, "app_id"));
  append_update_log("Installer target directory selected for /DIR: " + step.install_dir.string());
  append_update_log("Resolved uninstall entry for update: source=" + or_marker(info, "source") +
                    " root=" + or_marker(info, "registry_root") +
                    " key=" + or_marker(info, "registry_subkey") + "\\" +
                    or_marker(info, "registry_key_name") +
                    " display_name=" + or_marker(info, "display_name") +
                    " uninstall=" + or_marker(info, "uninstall_string"));
  append_update_log("Process wait start requested: wait_pids=" + pid_list(step.wait_pids) +
                    " install_dir=" + step.install_dir.string());
}

void record_waiting_for_processes(Installation& step) {
  // These keys are saved as waiting_for_processes. They are then reused as the base of a helper
  // start failure, with both versions added, and of the final pending_post_check record.
  step.waiting = Json{{"operation_id", step.id},
                      {"manifest", step.manifest},
                      {"package_path", step.installer_text},
                      {"hash_result", step.hash_result},
                      {"install_info", step.install_info},
                      {"install_dir", step.install_dir.string()},
                      {"application_executable", step.executable.string()},
                      {"helper_config_path", step.config_path.string()},
                      {"helper_result_path", step.result_path.string()},
                      {"wait_pids", pids_json(step.wait_pids)},
                      {"update_log_path", step.log_path.string()}};
  Json record = step.waiting;
  record["message"] = "Gaida aplikācijas procesu apstāšanos pirms instalatora palaišanas.";
  save_update_status("waiting_for_processes", record);
}

void start_installation_helper(Installation& step) {
  append_update_log("Starting detached update helper: operation_id=" + step.id + " installer=" +
                    step.installer_text + " install_dir=" + step.install_dir.string() +
                    " wait_pids=" + pid_list(step.wait_pids));
  try {
    step.helper_pid =
        launch_update_helper(step.installer_text, step.install_dir, step.wait_pids, step.id,
                             step.target.empty() ? step.running : step.target);
  } catch (const std::exception& e) {
    // A helper that cannot start is a system error of the start.
    if (!dynamic_cast<const std::system_error*>(&e) &&
        !dynamic_cast<const platform::ProcessError*>(&e))
      throw;
    append_update_log(std::string("Detached update helper start result: failed error=") + e.what());
    Json keys = step.waiting;
    keys["current_version"] = step.running;
    keys["target_version"] = step.target;
    fail_update("Neizdevās palaist atjauninājuma instalatoru.", keys);
  }
  append_update_log("Detached update helper start result: success operation_id=" + step.id +
                    " pid=" + std::to_string(step.helper_pid));
  append_update_log("Process wait delegated to helper; pending post-update check.");
}

void record_helper_in_pending_update(const Installation& step) {
  // The pending update is rewritten only after the helper has started. It gains the helper's id,
  // start time, paths, wait ids and the installer command line.
  Json updated = step.pending;
  updated["operation_id"] = step.id;
  updated["helper_started_at"] = step.started_at;
  updated["helper_pid"] = step.helper_pid;
  updated["helper_config_path"] = step.config_path.string();
  updated["helper_result_path"] = step.result_path.string();
  updated["application_executable"] = step.executable.string();
  // The command line is the installer path, then default_installer_args(), then "/DIR=" followed
  // by the same folder that was logged as the /DIR target.
  Json args = Json::array({step.installer_text});
  for (const std::string& arg : default_installer_args()) args.push_back(arg);
  args.push_back("/DIR=" + step.install_dir.string());
  updated["installer_args"] = args;
  updated["install_info"] = step.install_info;
  updated["wait_pids"] = pids_json(step.wait_pids);
  updated["process_note"] = PROCESS_NOTE;
  write_json(updates_file(PENDING_UPDATE_FILE), updated);
}

Json record_pending_post_check(const Installation& step) {
  // Returns what save_update_status gives for pending_post_check, which becomes the answer of
  // start_update_installation.
  Json record = step.waiting;
  record["helper_pid"] = step.helper_pid;
  record["helper_started_at"] = step.started_at;
  record["message"] =
      "Atjauninājuma palīgs palaists. Instalators tiks palaists pēc aplikācijas procesu "
      "apstāšanās.";
  return save_update_status("pending_post_check", record);
}

// The installation start inside the operation lock: each step records its
// status before the next begins, so a failure leaves the record of where it
// stopped.
Json installation_step(const std::string& id) {
  // The checks run before the waiting record is saved. The pending update is rewritten only once
  // launch_update_helper has returned, so the rewritten record names a helper that was started.
  Installation step = read_pending_installation(id);
  record_install_requested(step);
  check_installation_target(step);
  log_installation_location(step);
  record_waiting_for_processes(step);
  start_installation_helper(step);
  record_helper_in_pending_update(step);
  return record_pending_post_check(step);
}

}  // namespace

std::vector<long> collect_update_wait_pids() {
  // The server's own id always comes first.
  std::vector<long> pids = {static_cast<long>(::getpid())};
  const char* launcher = std::getenv("TARVELO_LAUNCHER_PID");
  if (launcher && *launcher) {
    std::string text = launcher;
    // The launcher id is accepted only when it is one to nine ASCII digits, which also keeps
    // std::stol from overflowing. With getpid 4000 and TARVELO_LAUNCHER_PID=3999 the result is
    // [4000, 3999]; "12a", a ten-digit value or "4000" itself leave just [4000].
    bool digits = text.size() < 10 && text.find_first_not_of("0123456789") == std::string::npos;
    if (digits) {
      long pid = std::stol(text);
      if (pid != pids.front()) pids.push_back(pid);
    }
  }
  return pids;
}

long launch_update_helper(const fs::path& installer, const fs::path& install_dir,
                          const std::vector<long>& wait_pids, const std::string& operation_id,
                          const std::string& target_version) {
  // The target version falls back first to the pending manifest's version, then to the running
  // version.
  std::string target = target_version;
  if (target.empty()) {
    std::optional<Json> pending = get_pending_update();
    if (pending && pending->is_object() && pending->contains("manifest"))
      target = json_text((*pending)["manifest"], "version");
  }
  if (target.empty()) target = get_current_version();
  // The script and the configuration are written before the start, because the command line names
  // both files.
  const fs::path script = write_update_helper_script();
  const fs::path config =
      write_update_helper_config(installer, install_dir, wait_pids, operation_id, target);
  const std::vector<std::string> argv = {"/bin/sh", script.string(), "-ConfigPath",
                                         config.string()};
  append_update_log("Update helper launcher command: /bin/sh \"" + script.string() +
                    "\" -ConfigPath \"" + config.string() + "\"");
  return platform::start_detached_process(argv, get_updates_dir());
}

Json start_update_installation() {
  return run_locked_update_operation([](const std::string& id) -> Json {
    try {
      std::optional<Json> staged = get_staged_update_metadata();
      std::optional<Json> freshest;
      std::optional<std::string> status_name;
      // The staged metadata supplies the freshest manifest only when its manifest is an object,
      // and the status name only when it is not empty.
      if (staged && staged->is_object()) {
        if ((*staged)["manifest"].is_object()) freshest = (*staged)["manifest"];
        std::string name = json_text(*staged, "status");
        if (!name.empty()) status_name = name;
      }
      // When the pending update does not match that manifest, preparation runs again under the
      // same operation id before the installation step reads the pending update.
      if (!pending_update_matches_manifest(get_pending_update(), freshest, status_name))
        prepare_update_steps(id, std::nullopt, false);
      return installation_step(id);
    } catch (const std::exception& e) {
      // System and value errors pass on unchanged. Every other exception is replaced by one
      // generic UpdateError, and its message is dropped.
      if (is_system_or_value_error(e)) throw;
      throw UpdateError("Atjauninājumu darbība neizdevās.");
    }
  });
}

void record_application_closing_for_update() {
  append_update_log("Application window is closing before update installer launch.");
}

void close_update_runtime_handles() {
  // The database connection is closed first. The log line is written while the handlers are still
  // open, and a failure to write it is ignored so the handlers still get closed.
  db::close_thread_connection();
  try {
    append_update_log("Application runtime handles closed before update shutdown.");
  } catch (const std::exception&) {
  }
  support::close_all_log_handlers();
}

}  // namespace tarvelo::updater
