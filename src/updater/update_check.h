// Checking for an update: the check of a source, the manifest copy, the
// freshest known manifest with the status record it belongs to, and the
// update availability record (the update notice).
//
// Threads: safe from any thread; checks hold no lock while they fetch (the
// last writer of manifest.json and update_status.json wins among checks). Errors: as
// fetch_update_manifest and the fitness checks (UpdateError, ManifestFormError, file errors); the
// readers throw for corrupt state files.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "updater/json.h"

namespace tarvelo::updater {

inline constexpr const char* CHECKED_MESSAGE =
    "Atjauninājuma manifests pārbaudīts. Var sagatavot pakotni.";

// The fixed commercial manifest address for `commercial`, else "" (the
// running channel when none is given).
std::string default_update_manifest_source(const std::optional<std::string>& channel = {});

// Reads `source`, checks its fitness and stores the status `checked`; returns it.
Json check_update(std::string_view source, bool allow_downgrade = false);

// check_update for the check actions of the pages: while a prepare or an
// installation start runs, its status record is the operation's own, so the
// check is refused with UpdateOperationAlreadyActive ("Atjaunināšana jau
// notiek.") and nothing is read or written. A check whose fetch outlasts the
// start or the end of such an operation is refused the same way when it comes
// back, storing nothing: neither the manifest copy nor the status.
Json check_update_unless_busy(std::string_view source, bool allow_downgrade = false);

// manifest.json checked and normalised again, or no value when there is none.
std::optional<Json> get_cached_manifest();

// The candidate with the newest `version` among the objects (the earlier on a
// tie), or no value.
std::optional<Json> choose_freshest_manifest(const std::vector<Json>& candidates);

// The status record (reconciled) with its manifest replaced by the freshest
// known one; a made-up `checked` record when only a cached manifest exists.
std::optional<Json> get_staged_update_metadata();

// The update availability record of `record` (default: the staged metadata).
Json get_update_availability(const std::optional<Json>& record);
Json get_update_availability();

}  // namespace tarvelo::updater
