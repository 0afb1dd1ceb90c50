// After an update: the helper's result file for the pending update, the
// verdict the next status read records (the installed version against the
// prepared one, and whether the relaunch held), and the page's post-update
// check.
//
// The verdict is stored once per result file (its path is kept as
// `reconciled_helper_result_path`); a later writer that replaces the status
// record without it gets the verdict put back at the next read, until a new
// prepare replaces the pending update.
//
// Threads: safe from any thread (concurrent readers store the same verdict).
// Errors: std::filesystem errors for a status file that cannot be written.
#pragma once

#include <filesystem>
#include <optional>
#include <utility>

#include "updater/json.h"

namespace tarvelo::updater {

// The helper result and its path for `pending` (default: read it), or no
// value (nothing to reconcile, or a result that does not belong to it).
std::optional<std::pair<Json, std::filesystem::path>> read_pending_helper_result(
    const std::optional<Json>& pending);
std::optional<std::pair<Json, std::filesystem::path>> read_pending_helper_result();

// `status` as read, or the verdict record stored for a new helper result.
Json reconcile_post_update_status(const Json& status);

// The reconciliation record, or a new `post_update_checked` record.
Json record_post_update_check();

}  // namespace tarvelo::updater
