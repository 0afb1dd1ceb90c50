// Installing a prepared update: the installation start (under the operation
// lock, preparing again when the pending update no longer matches the
// freshest manifest), the process ids the helper waits for, the helper's
// detached start, and what the server does before the hand-over page goes
// out (closing its database connection and its logs).
//
// Threads: safe from any thread; the start excludes prepare through the
// operation lock. Errors: UpdateError (stored as `failed` first), file-system
// and value errors passed on as they are; anything else becomes UpdateError
// "Atjauninājumu darbība neizdevās.".
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "updater/json.h"

namespace tarvelo::updater {

inline constexpr const char* PROCESS_NOTE =
    "Aplikācija tiks aizvērta. Instalators tiks palaists pēc procesu apstāšanās.";

// The status record `pending_post_check`, or the busy answer.
Json start_update_installation();

// This server's process id, then TARVELO_LAUNCHER_PID when it is all digits
// and another id.
std::vector<long> collect_update_wait_pids();

// Writes the helper's script and configuration and starts it detached in a
// session of its own; returns its process id. Throws platform::ProcessError
// (a system error) when it cannot be started.
long launch_update_helper(const std::filesystem::path& installer,
                          const std::filesystem::path& install_dir,
                          const std::vector<long>& wait_pids, const std::string& operation_id,
                          const std::string& target_version);

// Logs that the window is about to close for the installer.
void record_application_closing_for_update();

// Closes this thread's database connection, logs, then closes every log file.
void close_update_runtime_handles();

}  // namespace tarvelo::updater
