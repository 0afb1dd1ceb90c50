// Starting a program that outlives this process: the Linux form of a detached
// start. The program runs in a session of its own (no controlling terminal,
// out of this process's group), is not this process's child (so nothing here
// has to reap it), has /dev/null on its standard streams, none of this
// process's other open files, default signal handling, and this process's
// environment.
//
// Threads: safe to call from any thread (only async-signal-safe calls run
// between fork and exec). Errors: ProcessError naming the program and the
// cause (fork failure, missing working folder, a program that cannot run).
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/child_process.h"

namespace tarvelo::platform {

// Starts argv[0] (a path; no search) in `working_dir` and returns its process
// id once the program is running.
pid_t start_detached_process(const std::vector<std::string>& argv,
                             const std::filesystem::path& working_dir);

// Starts argv[0] as start_detached_process does, then waits up to `limit` for
// it to end: its exit status when it ended by then (128 + the signal number
// when a signal ended it), else nothing: it goes on running, detached.
std::optional<int> run_detached_process_for(const std::vector<std::string>& argv,
                                            const std::filesystem::path& working_dir,
                                            std::chrono::milliseconds limit);

}  // namespace tarvelo::platform
