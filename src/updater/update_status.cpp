// The status record, the pending update and the busy answer.
#include "updater/update_status.h"

#include <nlohmann/json.hpp>

#include "updater/manifest.h"
#include "updater/operation_lock.h"
#include "updater/reconciliation.h"
#include "updater/update_error.h"
#include "updater/updates_folder.h"
#include "updater/versions.h"

namespace tarvelo::updater {
namespace {

// Only an object is touched. The manifest's channel is normalised only when `manifest` is itself
// an object, and `current_channel` is rewritten from its text whatever type it had.
Json normalized(Json record) {
  if (!record.is_object()) return record;
  if (record.contains("manifest") && record["manifest"].is_object())
    record["manifest"] = with_normalized_channel(record["manifest"]);
  if (record.contains("current_channel"))
    record["current_channel"] = normalize_update_channel(json_text(record, "current_channel"));
  return record;
}

// A key counts as set only when its text is non-empty, so an empty `helper_pid` string does not
// mark the helper as started.
bool has_value(const Json& record, const char* key) {
  return record.is_object() && !json_text(record, key).empty();
}

}  // namespace

// `status` and `updated_at` are set first, and the loop skips those keys in `extra`, so a caller
// can never override them. A non-object `extra` adds nothing, and the record replaces the file
// whole.
Json save_update_status(std::string_view status, const Json& extra) {
  Json record = Json::object();
  record["status"] = status;
  record["updated_at"] = utc_now_iso();
  if (extra.is_object()) {
    for (auto it = extra.begin(); it != extra.end(); ++it) {
      if (it.key() == "status" || it.key() == "updated_at") continue;
      record[it.key()] = it.value();
    }
  }
  write_json(updates_file(STATUS_FILE), record);
  return record;
}

std::optional<Json> read_update_status_file() {
  std::optional<Json> record = read_json_if_exists(updates_file(STATUS_FILE));
  if (!record) return std::nullopt;
  return normalized(std::move(*record));
}

std::optional<Json> get_update_status() {
  std::optional<Json> record = read_update_status_file();
  if (!record) return std::nullopt;
  // Reconciliation runs only when the file exists; normalisation has already been applied by the
  // read.
  return reconcile_post_update_status(*record);
}

std::optional<Json> get_pending_update() {
  return read_json_if_exists(updates_file(PENDING_UPDATE_FILE));
}

// Example: status "waiting_for_processes" with no helper keys, while the pending update has
// helper_pid 4242, counts as active. A missing or non-object status record is never active,
// whatever the pending update holds.
bool helper_counts_as_active(const std::optional<Json>& status,
                             const std::optional<Json>& pending) {
  if (!status || !status->is_object()) return false;
  std::string name = json_text(*status, "status");
  if (name == "installer_running" || name == "relaunch_pending" || name == "relaunch_started")
    return true;
  if (name != "waiting_for_processes" && name != "pending_post_check") return false;
  // Pointers let one loop check both records; a missing record is skipped, and has_value rejects a
  // non-object one.
  for (const std::optional<Json>* record : {&status, &pending}) {
    if (*record && (has_value(**record, "helper_pid") || has_value(**record, "helper_started_at")))
      return true;
  }
  return false;
}

Json busy_answer(const std::optional<std::string>& given_id) {
  std::optional<Json> status;
  std::optional<Json> pending;
  // Read and parse failures are swallowed, so a busy answer is always built; a corrupt file only
  // leaves its fields out.
  try {
    status = read_update_status_file();
  } catch (const std::exception&) {
  }
  try {
    pending = get_pending_update();
  } catch (const std::exception&) {
  }
  Json answer = status && status->is_object() ? *status : Json::object();
  // Pending values only fill gaps: a key already in the status record, or null in the pending
  // update, is not copied.
  if (pending && pending->is_object()) {
    for (const char* key :
         {"package_path", "install_dir", "helper_pid", "helper_result_path", "update_log_path"}) {
      if (!answer.contains(key) && pending->contains(key) && !(*pending)[key].is_null())
        answer[key] = (*pending)[key];
    }
  }
  // The id comes from the first non-empty source in this order: the caller's id (an empty string
  // counts as none), the status record, the pending update, then the active operation.
  std::string id = given_id.value_or("");
  if (id.empty()) id = json_text(answer, "operation_id");
  if (id.empty() && pending) id = json_text(*pending, "operation_id");
  if (id.empty()) id = active_update_operation_id().value_or("");
  // A `status` from the stored record is kept; "already_in_progress" is only the default when
  // there is none.
  if (!answer.contains("status")) answer["status"] = "already_in_progress";
  answer["operation_id"] = id.empty() ? Json() : Json(id);
  answer["already_in_progress"] = true;
  answer["message"] = ALREADY_IN_PROGRESS_MESSAGE;
  append_update_log("Update operation already active: operation_id=" +
                    (id.empty() ? "unknown" : id));
  return answer;
}

}  // namespace tarvelo::updater
