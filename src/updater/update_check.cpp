// The check, the manifest copy and the availability record.
#include "updater/update_check.h"

#include <vector>

#include <nlohmann/json.hpp>

#include "core/build_channel.h"
#include "updater/config.h"
#include "updater/manifest.h"
#include "updater/manifest_source.h"
#include "updater/operation_lock.h"
#include "updater/update_error.h"
#include "updater/update_status.h"
#include "updater/updates_folder.h"
#include "updater/versions.h"

namespace tarvelo::updater {

std::string default_update_manifest_source(const std::optional<std::string>& channel) {
  // Normalized before comparing, so only the commercial channel gets an address; every other
  // channel gets "", and so does commercial when the configured address is empty.
  std::string name = normalize_update_channel(channel.value_or(get_current_channel()));
  return name == core::COMMERCIAL_CHANNEL ? updater_config().commercial_manifest_url : "";
}

namespace {

// The fitness check and the status `checked` of a manifest read from `source`.
Json save_checked(const Json& manifest, std::string_view source, bool allow_downgrade) {
  // Checked first, so a manifest that fails the fitness check throws and the stored status stays
  // as it was.
  validate_manifest_for_current_app(manifest, allow_downgrade);
  return save_update_status("checked", Json{{"manifest", manifest},
                                            {"manifest_source", std::string(source)},
                                            {"current_version", get_current_version()},
                                            {"current_channel", get_current_channel()},
                                            {"message", CHECKED_MESSAGE}});
}

}  // namespace

Json check_update(std::string_view source, bool allow_downgrade) {
  // Holds no lock and takes no generation snapshot, so it can overwrite state written by a prepare
  // that ran during the fetch.
  return save_checked(fetch_update_manifest(source), source, allow_downgrade);
}

Json check_update_unless_busy(std::string_view source, bool allow_downgrade) {
  // Refuses up front so a busy updater is spared a network fetch whose result would be discarded
  // anyway.
  if (update_operation_running()) {
    append_update_log("Update check refused: an update operation is running");
    throw UpdateOperationAlreadyActive(active_update_operation_id());
  }
  // The fetch can take long. A prepare or an installation start that runs
  // meanwhile writes its own state, which the check, once back, must not
  // overwrite: it stores its result only while no operation can start and
  // when none began or ended since the check looked.
  const std::string generation = update_operation_generation();
  // Fetched outside the guard, so the guard is held only for the short write.
  const Json manifest = read_update_manifest(source);
  std::optional<Json> record;
  // The callback runs only while no operation is active; `idle` tells whether it ran at all.
  const bool idle = while_no_update_operation([&] {
    // Returning here leaves `record` empty, which the branch below reports as a discarded check.
    if (update_operation_generation() != generation) return;
    store_manifest_copy(manifest);
    record = save_checked(manifest, source, allow_downgrade);
  });
  // An empty record has two causes: `idle` true means the callback ran but the generation had
  // moved on; `idle` false means an operation was running at write time.
  if (!record) {
    append_update_log(idle ? "Update check discarded: an update operation ran while the manifest "
                             "was fetched"
                           : "Update check discarded: an update operation is running");
    throw UpdateOperationAlreadyActive(active_update_operation_id());
  }
  return *record;
}

std::optional<Json> get_cached_manifest() {
  std::optional<Json> value = read_json_if_exists(updates_file(MANIFEST_FILE));
  if (!value) return std::nullopt;
  // A stored copy that fails the form check throws instead of being passed on as valid.
  validate_manifest(*value);
  return with_normalized_channel(std::move(*value));
}

std::optional<Json> choose_freshest_manifest(const std::vector<Json>& candidates) {
  std::optional<Json> best;
  for (const Json& candidate : candidates) {
    // Entries that are not objects (null, text, arrays) are skipped and never chosen.
    if (!candidate.is_object()) continue;
    // A candidate replaces the best only when it is strictly newer, so on a tie the earlier one
    // stays: for versions "1.0", "1.2", "1.2" the second entry wins.
    if (!best || compare_versions(json_text(*best, "version"), json_text(candidate, "version")) > 0)
      best = candidate;
  }
  return best;
}

std::optional<Json> get_staged_update_metadata() {
  std::optional<Json> status = get_update_status();
  std::optional<Json> cached = get_cached_manifest();
  std::vector<Json> candidates;
  // The status record's manifest is pushed first, so it beats a cached copy of the same version.
  if (status && status->is_object() && status->contains("manifest"))
    candidates.push_back((*status)["manifest"]);
  if (cached) candidates.push_back(*cached);
  std::optional<Json> freshest = choose_freshest_manifest(candidates);
  // With a status record, only its manifest is swapped; a status that is not an object is replaced
  // by an object holding just the manifest.
  if (status && freshest) {
    Json record = status->is_object() ? *status : Json::object();
    record["manifest"] = *freshest;
    return record;
  }
  // No status record but a cached manifest: a `checked` record is synthesized with the manifest
  // file as its source.
  if (freshest) {
    return Json{{"status", "checked"},
                {"manifest", *freshest},
                {"manifest_source", updates_file(MANIFEST_FILE).string()},
                {"current_version", get_current_version()},
                {"current_channel", get_current_channel()},
                {"message", "Atjauninājuma manifests pārbaudīts."}};
  }
  // Reached when no manifest is known: the status record as read, or no value when there is none
  // either.
  return status;
}

namespace {

// In the order of the update centre's page state, so the footer and the
// page never disagree.
const char* status_label(const Json& status, bool available, bool not_newer) {
  // A missing or non-text status counts as "", which ends in the last label.
  const std::string name = status.is_string() ? status.get<std::string>() : "";
  // Checked before availability, so an interrupted prepare is named even when a newer version is
  // known.
  if (name == "interrupted") return "Sagatavošana pārtraukta";
  if (available) return "Pieejams atjauninājums";
  if (not_newer) return "Aplikācija ir aktuāla";
  if (name == "failed") return "Neizdevās pārbaudīt";
  return "Nav pārbaudīts";
}

}  // namespace

Json get_update_availability(const std::optional<Json>& record) {
  const std::string current = get_current_version();
  Json manifest;
  if (record && record->is_object() && record->contains("manifest") &&
      (*record)["manifest"].is_object())
    manifest = (*record)["manifest"];
  Json latest;
  bool available = false;
  bool not_newer = false;
  if (manifest.is_object()) {
    std::string version = json_text(manifest, "version");
    // A manifest without a version leaves both flags false and the latest version null, which
    // labels it by status alone.
    if (!version.empty()) {
      latest = version;
      // compare_versions(current, version) > 0 marks `version` as newer than the running one; an
      // equal or older version sets `not_newer`.
      available = compare_versions(current, version) > 0;
      not_newer = !available;
    }
  }
  Json status;
  if (record && record->is_object() && record->contains("status")) status = (*record)["status"];
  Json notes = Json::array();
  // Release notes are passed on only for an available update; otherwise the list stays empty.
  if (available && manifest.contains("notes") && manifest["notes"].is_array())
    notes = manifest["notes"];
  return Json{{"current_version", current},
              {"latest_version", latest},
              {"available_version", available ? latest : Json()},
              {"status", status},
              {"manifest", manifest},
              {"release_notes", notes},
              {"is_available", available},
              {"manifest_has_no_newer_version", not_newer},
              {"status_label", status_label(status, available, not_newer)}};
}

Json get_update_availability() { return get_update_availability(get_staged_update_metadata()); }

}  // namespace tarvelo::updater
