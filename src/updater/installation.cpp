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

constexpr const char* kNoValue = "-";

std::string or_marker(const Json& object, const char* key) {
  std::string text = json_text(object, key);
  return text.empty() ? kNoValue : text;
}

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

Json installation_step(const std::string& id) {
  std::optional<Json> pending = get_pending_update();
  if (!pending || !pending->is_object())
    fail_update("Nav sagatavota atjauninājuma, ko instalēt.", Json{{"operation_id", id}});
  const Json manifest = pending->value("manifest", Json::object());
  const std::string running = get_current_version();
  const std::string target = json_text(manifest, "version");
  const std::string installer_text = json_text(*pending, "package_path");
  append_update_log("Update install requested: operation_id=" + id + " current_version=" + running +
                    " target_version=" + target + " installer=" + installer_text);
  // The operation id marks the record as this operation's first failure.
  const Json refusal_keys{{"operation_id", id},
                          {"manifest", manifest},
                          {"package_path", installer_text},
                          {"current_version", running},
                          {"target_version", target}};
  save_update_status("install_requested",
                     Json{{"operation_id", id},
                          {"manifest", manifest},
                          {"package_path", installer_text},
                          {"current_version", running},
                          {"target_version", target},
                          {"message", "Atjauninājuma instalēšana pieprasīta."}});
  Json hash_result;
  Json install_info;
  fs::path install_dir;
  try {
    validate_target_version_is_newer(manifest);
    hash_result = validate_staged_installer_file(installer_text, manifest);
    install_info = resolve_installation_info();
    install_dir = validate_install_dir_safety(json_text(install_info, "install_dir"));
  } catch (const std::exception& e) {
    if (!is_system_or_value_error(e)) throw;
    fail_update(e.what(), refusal_keys);
  }

  const std::vector<long> wait_pids = collect_update_wait_pids();
  const std::string started_at = utc_now_iso();
  fs::path executable;
  try {
    executable = validate_application_executable(install_dir);
  } catch (const UpdateError& e) {
    fail_update(e.what(), refusal_keys);
  }
  const fs::path config_path = helper_config_path(id);
  const fs::path result_path = helper_result_path(id);
  const fs::path log_path = updates_file(UPDATE_LOG_FILE);

  append_update_log("Resolved install directory for update: " + install_dir.string());
  append_update_log("Resolved AppId for update: " + or_marker(install_info, "app_id"));
  append_update_log("Installer target directory selected for /DIR: " + install_dir.string());
  append_update_log(
      "Resolved uninstall entry for update: source=" + or_marker(install_info, "source") +
      " root=" + or_marker(install_info, "registry_root") +
      " key=" + or_marker(install_info, "registry_subkey") + "\\" +
      or_marker(install_info, "registry_key_name") +
      " display_name=" + or_marker(install_info, "display_name") +
      " uninstall=" + or_marker(install_info, "uninstall_string"));
  append_update_log("Process wait start requested: wait_pids=" + pid_list(wait_pids) +
                    " install_dir=" + install_dir.string());

  Json waiting{{"operation_id", id},
               {"manifest", manifest},
               {"package_path", installer_text},
               {"hash_result", hash_result},
               {"install_info", install_info},
               {"install_dir", install_dir.string()},
               {"application_executable", executable.string()},
               {"helper_config_path", config_path.string()},
               {"helper_result_path", result_path.string()},
               {"wait_pids", pids_json(wait_pids)},
               {"update_log_path", log_path.string()}};
  Json waiting_record = waiting;
  waiting_record["message"] = "Gaida aplikācijas procesu apstāšanos pirms instalatora palaišanas.";
  save_update_status("waiting_for_processes", waiting_record);

  append_update_log("Starting detached update helper: operation_id=" + id +
                    " installer=" + installer_text + " install_dir=" + install_dir.string() +
                    " wait_pids=" + pid_list(wait_pids));
  long helper_pid = 0;
  try {
    helper_pid = launch_update_helper(installer_text, install_dir, wait_pids, id,
                                      target.empty() ? running : target);
  } catch (const std::exception& e) {
    // A helper that cannot start is a system error of the start.
    if (!dynamic_cast<const std::system_error*>(&e) &&
        !dynamic_cast<const platform::ProcessError*>(&e))
      throw;
    append_update_log(std::string("Detached update helper start result: failed error=") + e.what());
    Json keys = waiting;
    keys["current_version"] = running;
    keys["target_version"] = target;
    fail_update("Neizdevās palaist atjauninājuma instalatoru.", keys);
  }
  append_update_log("Detached update helper start result: success operation_id=" + id +
                    " pid=" + std::to_string(helper_pid));
  append_update_log("Process wait delegated to helper; pending post-update check.");

  Json updated = *pending;
  updated["operation_id"] = id;
  updated["helper_started_at"] = started_at;
  updated["helper_pid"] = helper_pid;
  updated["helper_config_path"] = config_path.string();
  updated["helper_result_path"] = result_path.string();
  updated["application_executable"] = executable.string();
  Json args = Json::array({installer_text});
  for (const std::string& arg : default_installer_args()) args.push_back(arg);
  args.push_back("/DIR=" + install_dir.string());
  updated["installer_args"] = args;
  updated["install_info"] = install_info;
  updated["wait_pids"] = pids_json(wait_pids);
  updated["process_note"] = PROCESS_NOTE;
  write_json(updates_file(PENDING_UPDATE_FILE), updated);

  Json record = waiting;
  record["helper_pid"] = helper_pid;
  record["helper_started_at"] = started_at;
  record["message"] =
      "Atjauninājuma palīgs palaists. Instalators tiks palaists pēc aplikācijas procesu "
      "apstāšanās.";
  return save_update_status("pending_post_check", record);
}

}  // namespace

std::vector<long> collect_update_wait_pids() {
  std::vector<long> pids = {static_cast<long>(::getpid())};
  const char* launcher = std::getenv("TARVELO_LAUNCHER_PID");
  if (launcher && *launcher) {
    std::string text = launcher;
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
  std::string target = target_version;
  if (target.empty()) {
    std::optional<Json> pending = get_pending_update();
    if (pending && pending->is_object() && pending->contains("manifest"))
      target = json_text((*pending)["manifest"], "version");
  }
  if (target.empty()) target = get_current_version();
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
      if (staged && staged->is_object()) {
        if ((*staged)["manifest"].is_object()) freshest = (*staged)["manifest"];
        std::string name = json_text(*staged, "status");
        if (!name.empty()) status_name = name;
      }
      if (!pending_update_matches_manifest(get_pending_update(), freshest, status_name))
        prepare_update_steps(id, std::nullopt, false);
      return installation_step(id);
    } catch (const std::exception& e) {
      if (is_system_or_value_error(e)) throw;
      throw UpdateError("Atjauninājumu darbība neizdevās.");
    }
  });
}

void record_application_closing_for_update() {
  append_update_log("Application window is closing before update installer launch.");
}

void close_update_runtime_handles() {
  db::close_thread_connection();
  try {
    append_update_log("Application runtime handles closed before update shutdown.");
  } catch (const std::exception&) {
  }
  support::close_all_log_handlers();
}

}  // namespace tarvelo::updater
