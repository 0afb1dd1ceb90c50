// The status record (update_status.json), the pending update
// (pending_update.json) and the busy answer.
//
// The status record is replaced whole by every writer (the server's steps,
// the helper, the reconciliation); every record the server writes has
// `status`, `updated_at` and its writer's keys. Reading normalises the
// channels of its `manifest` and its `current_channel`.
//
// Threads: safe from any thread; the last writer wins. Errors: writes throw
// std::filesystem errors; reads throw them for unreadable files and
// nlohmann's parse error for corrupt ones (callers decide).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "updater/json.h"

namespace tarvelo::updater {

// Writes {status, updated_at, ...extra} as the status record and returns it.
Json save_update_status(std::string_view status, const Json& extra);

// The status record as stored (channels normalised), without reconciliation;
// no value when there is no file.
std::optional<Json> read_update_status_file();

// The status record, reconciled with a finished helper run first; no value
// when there is no file.
std::optional<Json> get_update_status();

// The pending update, or no value when there is no file.
std::optional<Json> get_pending_update();

// The helper counts as active: installer_running, relaunch_pending or
// relaunch_started; or waiting_for_processes / pending_post_check with a
// non-empty helper_pid or helper_started_at in the record or the pending update.
bool helper_counts_as_active(const std::optional<Json>& status, const std::optional<Json>& pending);

// What prepare and install answer instead of running (not stored); logs
// "Update operation already active: operation_id=<id>".
Json busy_answer(const std::optional<std::string>& operation_id);

}  // namespace tarvelo::updater
