// What every posix_spawn start of this program shares: the child leads a new
// process group (so one signal reaches it and everything it starts), with
// every signal at its default disposition and none blocked; starting a child
// on three given streams; killing and reaping its group; waiting for its end
// until a deadline; the shell's reading of a wait status; and reading a
// child's output stream without blocking.
//
// Ownership: a SpawnSetup owns its posix_spawn objects for one start; not
// copyable. Threads: one SpawnSetup per start.
#pragma once

#include <spawn.h>
#include <sys/types.h>

#include <chrono>
#include <optional>

#include <string>
#include <vector>

namespace tarvelo::support {

struct SpawnSetup {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;  // new process group, default signals, empty mask
  SpawnSetup();
  ~SpawnSetup();
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;
};

// Pointers into `args` followed by a null, as posix_spawn takes them; `args`
// must outlive the result.
std::vector<char*> spawn_arguments(const std::vector<std::string>& args);

// Starts `argv` (argv[0] searched in PATH) in a new process group with `in`,
// `out` and `err` as its standard streams and no other descriptor of this
// process; `pid` is set on success. Returns 0 or the error number.
int spawn_with_streams(const std::vector<std::string>& argv, int in, int out, int err, pid_t& pid);

// SIGKILL to the child's whole group, then reaps the child.
void kill_group_and_reap(pid_t pid);

// The child's status (as decode_wait_status gives it; 1 when it cannot be
// waited for) once it has ended, or nothing when `deadline` passes first.
// Polls with short pauses.
std::optional<int> wait_until(pid_t pid, std::chrono::steady_clock::time_point deadline);

// The exit code, 128 + the signal number when a signal ended the child, else 1.
int decode_wait_status(int raw);

// Appends what a non-blocking `fd` has now, keeping at most `keep_at_most`
// bytes in `into` (the rest is read and dropped); false at the end of the
// stream or on a read error.
bool read_available(int fd, std::string& into, std::size_t keep_at_most);

}  // namespace tarvelo::support
