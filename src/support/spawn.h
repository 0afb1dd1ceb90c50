// What every posix_spawn start of this program shares: the child leads a new
// process group (so one signal reaches it and everything it starts), with
// every signal at its default disposition and none blocked; the shell's
// reading of a wait status; and reading a child's output stream without blocking.
//
// Ownership: a SpawnSetup owns its posix_spawn objects for one start; not
// copyable. Threads: one SpawnSetup per start.
#pragma once

#include <spawn.h>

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

// The exit code, 128 + the signal number when a signal ended the child, else 1.
int decode_wait_status(int raw);

// Appends what a non-blocking `fd` has now, keeping at most `keep_at_most`
// bytes in `into` (the rest is read and dropped); false at the end of the
// stream or on a read error.
bool read_available(int fd, std::string& into, std::size_t keep_at_most);

}  // namespace tarvelo::support
