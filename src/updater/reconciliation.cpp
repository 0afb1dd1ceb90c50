// Reading the helper's outcome and recording the post-update verdict.
#include "updater/reconciliation.h"

#include <nlohmann/json.hpp>

#include "updater/helper_files.h"
#include "updater/manifest.h"
#include "updater/operation_lock.h"
#include "updater/update_error.h"
#include "updater/update_status.h"
#include "updater/updates_folder.h"
#include "updater/versions.h"

namespace tarvelo::updater {
namespace fs = std::filesystem;

// Returns a value only when every check passes, in this order: `pending` is an object with a
// non-empty `operation_id` that passes `is_valid_operation_id`, and it has a non-empty
// `helper_result_path`. The recorded path must lie where the normalized id places it. The file
// must exist and parse. Its `operation_id` must equal the pending one.
std::optional<std::pair<Json, fs::path>> read_pending_helper_result(
    const std::optional<Json>& pending) {
  if (!pending || !pending->is_object()) return std::nullopt;
  const std::string id = json_text(*pending, "operation_id");
  const std::string recorded = json_text(*pending, "helper_result_path");
  // An empty id or empty recorded path means there is nothing to reconcile, so this returns
  // without a log line.
  if (id.empty() || recorded.empty() || !is_valid_operation_id(id)) return std::nullopt;
  const std::string normal_id = normalize_operation_id(id);
  const fs::path expected = resolve_path(helper_result_path(normal_id));
  const fs::path path = resolve_path(recorded);
  // Both paths are resolved before comparing. A recorded path that differs from the one derived
  // from the id, or that leaves the updates folder, is refused and logged.
  if (path != expected || !is_inside(path, get_updates_dir())) {
    append_update_log("Post update reconciliation skipped: operation_id=" + id +
                      " reason=unsafe-result-path");
    return std::nullopt;
  }
  std::error_code ec;
  // The error-code overload makes a failed existence check count as "no file yet", which is the
  // usual state before the helper has written its result, so nothing is logged.
  if (!fs::exists(path, ec)) return std::nullopt;
  Json result;
  try {
    result = read_json(path);
  } catch (const std::exception& e) {
    append_update_log("Post update reconciliation skipped: operation_id=" + id +
                      " reason=invalid-result error_type=" + error_kind(e));
    return std::nullopt;
  }
  // The result's id is compared with the id as stored in `pending`, not the normalized one.
  if (!result.is_object() || json_text(result, "operation_id") != id) {
    append_update_log("Post update reconciliation skipped: operation_id=" + id +
                      " reason=operation-mismatch");
    return std::nullopt;
  }
  return std::make_pair(std::move(result), path);
}

std::optional<std::pair<Json, fs::path>> read_pending_helper_result() {
  return read_pending_helper_result(get_pending_update());
}

Json reconcile_post_update_status(const Json& status) {
  std::optional<Json> pending = get_pending_update();
  auto found = read_pending_helper_result(pending);
  // With no helper result, the status passes through untouched, and nothing is saved.
  if (!found) return status;
  const auto& [result, path] = *found;
  // The verdict for a result file is saved once. A status that already names this path is returned
  // as is, while a status without the key gets the verdict saved again.
  if (status.is_object() && json_text(status, "reconciled_helper_result_path") == path.string())
    return status;

  // A pending update without a manifest gives a null manifest here, and that null is copied into
  // the record.
  const Json manifest = pending->contains("manifest") ? (*pending)["manifest"] : Json(nullptr);
  const std::string expected = json_text(result, "target_version");
  const std::string running = get_current_version();
  const std::string relaunch = json_text(result, "relaunch_status");
  // All three versions must agree and be non-empty. For example, target 2.1.0, manifest 2.1.0 and
  // running 2.1.0 match, but running 2.0.0 fails the check.
  const bool versions_match =
      !expected.empty() && expected == json_text(manifest, "version") && expected == running;
  Json record{{"operation_id", result.value("operation_id", Json())},
              {"manifest", manifest},
              {"package_path", pending->value("package_path", Json())},
              {"hash_result", pending->value("hash_result", Json())},
              {"helper_result_path", path.string()},
              {"reconciled_helper_result_path", path.string()},
              {"expected_version", expected},
              {"installed_version", running},
              {"installer_exit_code", result.value("installer_exit_code", Json())},
              {"relaunch_status", result.value("relaunch_status", Json())},
              {"relaunch_pid", result.value("relaunch_pid", Json())},
              {"checked_at", utc_now_iso()}};
  // Success needs both the exact relaunch status `relaunch_started` and matching versions. Any
  // other combination is stored as `failed`.
  if (relaunch == "relaunch_started" && versions_match) {
    append_update_log("Post update reconciliation: expected=" + expected + " installed=" + running +
                      " result=success");
    record["ok"] = true;
    record["message"] = "Uzstādītā versija atbilst manifestam, un aplikācija ir palaista no jauna.";
    return save_update_status("post_update_checked", record);
  }
  std::string error;
  // A relaunch that started points the error at the version mismatch. Any other relaunch status
  // uses the helper's own `error` text, or a fixed message when it gave none.
  if (relaunch == "relaunch_started") {
    error = "Uzstādītā versija " + running + " neatbilst sagaidītajai versijai " + expected + ".";
  } else {
    error = json_text(result, "error");
    if (error.empty()) error = "Atjauninātās aplikācijas palaišana neizdevās.";
  }
  // Empty values are logged as `unknown` so the log line keeps its shape.
  append_update_log("Post update reconciliation: expected=" +
                    (expected.empty() ? "unknown" : expected) + " installed=" + running +
                    " result=failed relaunch_status=" + (relaunch.empty() ? "unknown" : relaunch));
  record["ok"] = false;
  record["error"] = error;
  record["message"] = error;
  return save_update_status("failed", record);
}

// A record carrying `reconciled_helper_result_path` wins. That covers both a fresh verdict and one
// stored earlier. Otherwise the pending manifest's version is simply compared with the running
// version.
Json record_post_update_check() {
  std::optional<Json> status = read_update_status_file();
  Json outcome = reconcile_post_update_status(status ? *status : Json::object());
  if (outcome.is_object() && outcome.contains("reconciled_helper_result_path")) return outcome;
  std::optional<Json> pending = get_pending_update();
  Json expected;
  if (pending && pending->is_object() && pending->contains("manifest")) {
    std::string version = json_text((*pending)["manifest"], "version");
    if (!version.empty()) expected = version;
  }
  const std::string running = get_current_version();
  // `expected` stays null when there is no pending manifest version, so `ok` is false rather than
  // comparing against an empty string.
  const bool ok = expected.is_string() && expected.get<std::string>() == running;
  return save_update_status("post_update_checked",
                            Json{{"expected_version", expected},
                                 {"installed_version", running},
                                 {"ok", ok},
                                 {"checked_at", utc_now_iso()},
                                 {"message", ok ? "Uzstādītā versija atbilst manifestam."
                                                : "Uzstādītā versija vēl neatbilst manifestam."}});
}

}  // namespace tarvelo::updater
