// Preparing an update: the locked frame that prepare and the installation
// start share, the prepare steps (check or take the freshest manifest, stage
// and verify the installer, write the marker and the pending update), the
// failure records, and whether a pending update may be installed for the
// freshest manifest.
//
// Threads: safe from any thread; prepare and install exclude each other
// through the operation lock and answer "busy" at once. Errors: UpdateError
// (refusals, with the status `failed` stored first), ManifestFormError and
// file-system errors (recorded as the operation's failure, then passed on).
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "updater/json.h"

namespace tarvelo::updater {

// Runs `work` under the operation lock with a new operation id; answers the
// busy answer instead when the lock is held or the helper counts as active.
// An error of `work` is recorded as the operation's failure and passed on.
Json run_locked_update_operation(const std::function<Json(const std::string&)>& work);

// The prepare steps inside an operation that already holds the lock.
Json prepare_update_steps(const std::string& operation_id, const std::optional<std::string>& source,
                          bool allow_downgrade);

// Prepares the update of `source` (or of the freshest known manifest): the
// status record `prepared`, or the busy answer.
Json prepare_update(const std::optional<std::string>& source = std::nullopt,
                    bool allow_downgrade = false);

// Logs, stores `failed` with `message` and `extra`, and throws UpdateError.
[[noreturn]] void fail_update(const std::string& message, const Json& extra);
[[noreturn]] void fail_update(const std::string& message);

// The failure record of an error that leaves a locked operation: logged, and
// stored as `failed` unless the status record already holds this operation's
// failure.
void record_operation_failure(const std::string& operation_id, const std::exception& error);

// True when `pending` can be installed for `freshest` (the status name given,
// or the pending update's own, must not be pending_post_check). Logs the
// mismatches otherwise.
bool pending_update_matches_manifest(const std::optional<Json>& pending,
                                     const std::optional<Json>& freshest,
                                     const std::optional<std::string>& status_name = std::nullopt);

}  // namespace tarvelo::updater
