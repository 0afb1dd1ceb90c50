// The update-operation lock: one prepare or installation at a time per
// installation, never waited for. An in-process lock keeps out the server's
// other request threads and a whole-file lock on update_operation.lock keeps
// out other processes on the same updates folder; the in-process lock is
// taken first and let go last. The operation state (update_operation.json)
// records the holder and gets `released_at` when the lock is let go; a crash
// leaves a state without it, but no lock (the OS lock dies with the process).
//
// Operation ids are 32 lower-case hex digits; an id given from outside is
// trimmed and lower-cased and may hold 0-9, a-f and '-' only.
//
// Threads: safe from any thread. Errors: UpdateOperationAlreadyActive when
// the lock is held; UpdateError for an invalid id; the work's own errors pass
// through after the clean-up.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "updater/json.h"

namespace tarvelo::updater {

std::string new_operation_id();
// The id rule: the normalised id, or UpdateError.
std::string normalize_operation_id(std::string_view id);
// True when `id` passes the id rule.
bool is_valid_operation_id(std::string_view id);

// Holds the lock while `work` runs with the operation id (the given one after
// the id rule, else a new one) and returns what `work` returns.
Json with_update_operation_lock(const std::optional<std::string>& operation_id,
                                const std::function<Json(const std::string&)>& work);

// The status and message of an operation that a dead process left mid-way.
inline constexpr const char* UPDATE_INTERRUPTED_MESSAGE =
    "Atjauninājuma sagatavošana tika pārtraukta, pirms tā bija pabeigta. Mēģini vēlreiz.";

// Cleans up after an operation whose process is gone (also done whenever an
// operation takes the lock): removes its partial installer files, releases
// its state and turns a status it left mid-way into `interrupted`, each step
// logged. Does nothing and answers false while an operation runs. Throws for
// an updates folder that cannot be read or written.
bool recover_interrupted_update_operation();

// True while a prepare or an installation start holds the lock, in this
// process or another on the same updates folder. Takes the two locks only
// for an instant (never waits), so it neither blocks nor is blocked.
bool update_operation_running();

// Runs `work` while no update operation can start, when none runs: the two
// locks are tried (never waited for) and held for the length of `work`, which
// must not take them itself. Answers false, without running it, while an
// operation runs; the work's errors pass through.
bool while_no_update_operation(const std::function<void()>& work);

// The operation state as stored (update_operation.json), empty when there is
// none or it cannot be read. Every operation rewrites it when it takes the
// lock and when it lets go, so two readings that differ saw an operation
// begin or end between them.
std::string update_operation_generation();

// The holder's id: this process's active operation, else the state's id when
// it has no `released_at`; no value otherwise (or for an unreadable state).
std::optional<std::string> active_update_operation_id();

}  // namespace tarvelo::updater
