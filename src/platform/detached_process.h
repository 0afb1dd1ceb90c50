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

// A detached program whose end this process still hears of: a small watcher
// (out of this process's group, holding none of its files but the pipe) waits
// for it and writes its status into the pipe, whenever it ends.
struct WatchedProcess {
  pid_t pid = -1;
  // Readable once the program has ended; the caller's to close (the watcher
  // then goes quietly when the program ends).
  int status_fd = -1;
};

// Starts argv[0] as start_detached_process does, watched.
WatchedProcess start_watched_detached_process(const std::vector<std::string>& argv,
                                              const std::filesystem::path& working_dir);

// Reads what the watcher wrote on `status_fd` (blocks until it has): the
// program's exit status (128 + the signal number when a signal ended it), or
// nothing when the watcher ended without saying (it was killed).
std::optional<int> read_watched_exit(int status_fd);

}  // namespace tarvelo::platform
