// Prepare, the locked frame and the failure records.
#include "updater/prepare.h"

#include <algorithm>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/text.h"
#include "updater/manifest.h"
#include "updater/operation_lock.h"
#include "updater/staged_installer.h"
#include "updater/update_check.h"
#include "updater/update_error.h"
#include "updater/update_status.h"
#include "updater/updates_folder.h"
#include "updater/versions.h"

namespace tarvelo::updater {
namespace fs = std::filesystem;

// Used as the message when the error is not an UpdateError. The raw text of such an error goes
// only into the `error` field.
constexpr const char* kGeneralFailure = "Atjauninājumu darbība neizdevās.";

void fail_update(const std::string& message) { fail_update(message, Json::object()); }

// Logs the failure, saves a `failed` status and then always throws UpdateError, so it never
// returns. An `extra` that is not an object is ignored.
void fail_update(const std::string& message, const Json& extra) {
  append_update_log("Update failed: reason=" + message);
  Json keys = extra.is_object() ? extra : Json::object();
  // The given message replaces any "message" that `extra` carried.
  keys["message"] = message;
  save_update_status("failed", keys);
  throw UpdateError(message);
}

void record_operation_failure(const std::string& operation_id, const std::exception& error) {
  // Decides whether the error's own text may be shown as the status message.
  const bool update_error = dynamic_cast<const UpdateError*>(&error) != nullptr;
  // A failure to log is swallowed so the status record is still written.
  try {
    append_update_log("Update operation failed: operation_id=" + operation_id + " error_type=" +
                      error_kind(error) + " detail=" + flatten_detail(error.what()));
  } catch (const std::exception&) {
  }
  std::optional<Json> status;
  try {
    // A status that cannot be read is treated as none.
    status = read_update_status_file();
  } catch (const std::exception&) {
  }
  // The first failure record of an operation wins; a failure of an earlier
  // operation does not hide this one.
  if (status && status->is_object() && json_text(*status, "status") == "failed" &&
      json_text(*status, "operation_id") == operation_id)
    return;
  // Example: UpdateError "X" gives message "X". A std::runtime_error "disk" gives error "disk" and
  // the general message.
  save_update_status("failed", Json{{"operation_id", operation_id},
                                    {"error_type", error_kind(error)},
                                    {"error", std::string(error.what())},
                                    {"message", update_error ? std::string(error.what())
                                                             : std::string(kGeneralFailure)}});
}

// Runs `work` under the operation lock with a fresh id. A busy lock is turned into busy_answer
// rather than an exception.
Json run_locked_update_operation(const std::function<Json(const std::string&)>& work) {
  try {
    return with_update_operation_lock(new_operation_id(), [&](const std::string& id) -> Json {
      std::optional<Json> status = get_update_status();
      std::optional<Json> pending = get_pending_update();
      // Even with both locks held, a helper that helper_counts_as_active reports as active makes
      // this a busy answer without running `work`. A non-blank operation id of the status is
      // reported with it.
      if (helper_counts_as_active(status, pending)) {
        std::string active = status ? json_text(*status, "operation_id") : "";
        return busy_answer(active.empty() ? std::nullopt : std::optional<std::string>(active));
      }
      try {
        return work(id);
      } catch (const std::exception& error) {
        // The failure is recorded under this id and rethrown. The lock then cleans up and
        // rethrows, so the caller sees the original error.
        record_operation_failure(id, error);
        throw;
      }
    });
  } catch (const UpdateOperationAlreadyActive& busy) {
    return busy_answer(busy.operation_id());
  }
}

Json prepare_update_steps(const std::string& id, const std::optional<std::string>& source,
                          bool allow_downgrade) {
  const std::string running = get_current_version();
  Json manifest;
  Json manifest_source;
  // With a source, the `preparing` status is saved before check_update fetches the manifest, so a
  // failed check still shows the source. Without one, the staged manifest is checked first and the
  // status is written after.
  if (source) {
    save_update_status("preparing", Json{{"operation_id", id},
                                         {"current_version", running},
                                         {"manifest_source", *source},
                                         {"message", "Sagatavo atjauninājumu."}});
    manifest = check_update(*source, allow_downgrade)["manifest"];
    manifest_source = *source;
  } else {
    std::optional<Json> staged = get_staged_update_metadata();
    // Needs a staged metadata object whose `manifest` is an object, otherwise UpdateError before
    // any status is written.
    if (!staged || !staged->is_object() || !(*staged)["manifest"].is_object())
      throw UpdateError("Vispirms pārbaudiet atjauninājuma manifestu.");
    manifest = (*staged)["manifest"];
    // Applies the channel, minimum-version and newer-target rules to the staged manifest. It
    // throws UpdateError before any status is written.
    validate_manifest_for_current_app(manifest, allow_downgrade);
    manifest_source = staged->value("manifest_source", Json());
    save_update_status("preparing", Json{{"operation_id", id},
                                         {"current_version", running},
                                         {"manifest", manifest},
                                         {"manifest_source", manifest_source},
                                         {"message", "Sagatavo atjauninājumu."}});
  }
  // `downloading` is one of the two statuses that recovery turns into `interrupted` if the process
  // dies here.
  save_update_status("downloading",
                     Json{{"operation_id", id},
                          {"manifest", manifest},
                          {"current_version", running},
                          {"target_version", json_text(manifest, "version")},
                          {"message", "Lejupielādē un pārbauda atjauninājuma pakotni."}});
  // The order is fixed: the package file, then its hash check, then the marker built from both. A
  // throw in any step is recorded by run_locked_update_operation.
  const fs::path installer = copy_or_download_package(manifest, id);
  const Json hash_result = validate_staged_installer_file(installer, manifest);
  const fs::path marker = create_update_marker(manifest, installer, hash_result);
  const fs::path pending_path = updates_file(PENDING_UPDATE_FILE);
  // The pending record is written only after all three steps succeed.
  // pending_update_matches_manifest later checks it against a fresher manifest.
  write_json(pending_path, Json{{"operation_id", id},
                                {"manifest", manifest},
                                {"package_path", installer.string()},
                                {"hash_result", hash_result},
                                {"snapshot_path", marker.string()},
                                {"prepared_at", utc_now_iso()},
                                {"requires_restart", manifest.value("requires_restart", Json())}});
  // The saved `prepared` status is the return value. Its manifest_source is the given source, or
  // null when the staged manifest was used.
  return save_update_status(
      "prepared",
      Json{{"operation_id", id},
           {"manifest", manifest},
           {"manifest_source", source ? Json(*source) : Json()},
           {"package_path", installer.string()},
           {"hash_result", hash_result},
           {"snapshot_path", marker.string()},
           {"pending_update_path", pending_path.string()},
           {"message", "Atjauninājuma pakotne sagatavota, un SHA256 pārbaude ir veiksmīga."}});
}

Json prepare_update(const std::optional<std::string>& source, bool allow_downgrade) {
  // The lambda captures by reference, which holds because it runs before prepare_update returns.
  return run_locked_update_operation(
      [&](const std::string& id) { return prepare_update_steps(id, source, allow_downgrade); });
}

namespace {

// A non-object or a missing key gives no value. Otherwise whole_number's rules apply, so 1024 and
// "1024" read alike.
std::optional<std::int64_t> as_whole(const Json& object, const char* key) {
  if (!object.is_object() || !object.contains(key)) return std::nullopt;
  return whole_number(object[key]);
}

// Only a JSON boolean counts. A text "true" gives no value.
std::optional<bool> as_flag(const Json& object, const char* key) {
  if (!object.is_object() || !object.contains(key) || !object[key].is_boolean())
    return std::nullopt;
  return object[key].get<bool>();
}

}  // namespace

bool pending_update_matches_manifest(const std::optional<Json>& pending,
                                     const std::optional<Json>& freshest,
                                     const std::optional<std::string>& status_name) {
  // Missing or non-object inputs answer false without a log line.
  if (!pending || !pending->is_object() || !freshest || !freshest->is_object()) return false;
  std::vector<std::string> mismatches;
  auto add = [&](const std::string& name) {
    if (std::find(mismatches.begin(), mismatches.end(), name) == mismatches.end())
      mismatches.push_back(name);
  };
  // A missing or non-object manifest is compared as an empty object. "manifest" is recorded and
  // most field comparisons then differ too.
  const Json pending_manifest = pending->contains("manifest") && (*pending)["manifest"].is_object()
                                    ? (*pending)["manifest"]
                                    : Json::object();
  if (!pending->contains("manifest") || !(*pending)["manifest"].is_object()) add("manifest");
  const Json& fresh = *freshest;
  for (const char* field : {"version", "channel", "package_name", "package_url", "sha256",
                            "size_bytes", "requires_restart"}) {
    std::string name = field;
    bool differ;
    if (name == "channel") {
      // Channels are compared trimmed and in lower case, so " Stable" equals "stable".
      differ = support::to_lower_ascii(support::trim(json_text(pending_manifest, field))) !=
               support::to_lower_ascii(support::trim(json_text(fresh, field)));
    } else if (name == "size_bytes") {
      // Compared as whole numbers: 1024 and "1024" are equal, and so are two unusable values.
      differ = as_whole(pending_manifest, field) != as_whole(fresh, field);
    } else if (name == "requires_restart") {
      // Two values that are both absent or both non-boolean are equal.
      differ = as_flag(pending_manifest, field) != as_flag(fresh, field);
    } else {
      differ = json_text(pending_manifest, field) != json_text(fresh, field);
    }
    if (differ) add(name);
  }
  // A given status name wins over the pending record's own `status` field.
  std::string status = status_name.value_or(json_text(*pending, "status"));
  if (status == "pending_post_check") add("pending_post_check");
  const std::string pending_version = json_text(pending_manifest, "version");
  // The pending target must be newer than the running version. Running 1.2.0 with pending 1.2.0
  // compares as 0 and records target_version.
  if (pending_version.empty() || compare_versions(get_current_version(), pending_version) <= 0)
    add("target_version");
  if (normalize_update_channel(json_text(pending_manifest, "channel")) != get_current_channel())
    add("current_channel");
  const std::string package_path = json_text(*pending, "package_path");
  if (package_path.empty()) {
    add("package_path");
  } else {
    fs::path path = resolve_path(package_path);
    std::string fresh_name;
    try {
      // A package name that safe_file_component refuses leaves `fresh_name` empty, so the file
      // name mismatches.
      fresh_name = safe_file_component(json_text(fresh, "package_name"));
    } catch (const UpdateError&) {
    }
    if (path.filename().string() != fresh_name) add("package_filename");
    if (!is_inside(path, get_updates_dir())) add("package_location");
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) {
      add("package_missing");
    } else {
      std::optional<std::int64_t> expected = as_whole(fresh, "size_bytes");
      // A missing size_bytes counts as a mismatch. A failed size query returns the largest value,
      // which also mismatches.
      if (!expected || static_cast<std::uintmax_t>(*expected) != fs::file_size(path, ec))
        add("package_size");
    }
  }
  const Json hash = pending->contains("hash_result") ? (*pending)["hash_result"] : Json::object();
  // Only a JSON `true` under "ok" counts as a passed hash check.
  if (!(hash.is_object() && hash.contains("ok") && hash["ok"].is_boolean() &&
        hash["ok"].get<bool>()))
    add("hash_result");
  const std::string fresh_sha = support::to_lower_ascii(json_text(fresh, "sha256"));
  // Both the expected and the actual hash must equal the fresh sha256, compared in lower case.
  if (support::to_lower_ascii(json_text(hash, "expected_sha256")) != fresh_sha)
    add("expected_sha256");
  if (support::to_lower_ascii(json_text(hash, "actual_sha256")) != fresh_sha) add("actual_sha256");
  if (mismatches.empty()) return true;
  std::string names;
  // Names are joined with commas in the order found, for example "package_missing,hash_result".
  for (const std::string& name : mismatches) names += (names.empty() ? "" : ",") + name;
  append_update_log("Pending update ignored: mismatches=" + names + " pending_version=" +
                    pending_version + " freshest_version=" + json_text(fresh, "version"));
  return false;
}

}  // namespace tarvelo::updater
