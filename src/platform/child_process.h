// A child process in its own process group: started with a working folder, a
// whole environment and its output appended to a file, waited for with a time
// limit, and stopped together with everything it started (its process group),
// politely first and by force when it does not end in time.
//
// Exit statuses: the child's own exit code, or 128 + the signal number when a
// signal ended it (the shell's convention).
//
// Ownership: a ChildProcess owns its child; it is movable, not copyable. A
// ChildProcess destroyed while its child still runs kills the child's process
// group and reaps it, so no child outlives its owner by accident; call stop()
// for the polite stop. Threads: one ChildProcess is used from one thread.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace tarvelo::platform {

// A child that could not be started (program missing, working folder missing,
// output file not writable, ...). The message names the program and the cause.
class ProcessError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct ProcessSpec {
  // argv[0] is the program: a path, or a name searched in this process's PATH.
  std::vector<std::string> argv;
  // The child's working folder; empty keeps this process's.
  std::filesystem::path working_dir;
  // The child's whole environment (nothing is inherited).
  std::map<std::string, std::string> environment;
  // Standard output and standard error are appended to this file (created when
  // missing); empty keeps this process's streams.
  std::filesystem::path output_file;
  // Read by the child from its standard input, which then ends; at most 64 KiB
  // (a pipe's buffer). Empty: standard input is /dev/null. What no other
  // process may read (a secret) goes here rather than into the environment,
  // which the user's other processes can read.
  std::string standard_input;
  // The child is sent SIGTERM when this process ends, whatever way it ends
  // (SIGKILL included); a child whose parent is already gone by the time it
  // could arrange that exits with status 1 before its program runs. The signal
  // comes when the thread that started the child ends: start such children
  // from a thread that lives as long as the process (the main thread).
  bool end_with_parent = false;
};

class ChildProcess {
 public:
  // Starts the child as the leader of a new process group, with the default
  // disposition for every signal and no blocked signals. Throws ProcessError.
  static ChildProcess start(const ProcessSpec& spec);

  ChildProcess(ChildProcess&& other) noexcept;
  ChildProcess& operator=(ChildProcess&& other) noexcept;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  ~ChildProcess();

  pid_t pid() const { return pid_; }

  // The exit status when the child has ended (it is reaped then), else nothing.
  std::optional<int> poll();

  // A new descriptor that becomes readable once the child has ended (a pidfd;
  // the child stays this object's to reap), for a main loop to watch. The
  // caller closes it. -1 when the child has been reaped or the system offers none.
  int open_exit_descriptor() const;

  // Waits at most `limit` for the child to end; its exit status, or nothing
  // when it still runs.
  std::optional<int> wait_for(std::chrono::milliseconds limit);

  // Waits until the child ends; its exit status.
  int wait();

  // Sends `signal` to the child's whole process group (nothing once it ended).
  void signal_group(int signal);

  // Asks the process group to end (SIGTERM) and waits up to `limit`; when the
  // child is still running, kills the group (SIGKILL) and waits up to `limit`
  // again. The exit status, or nothing when even the forced stop did not end
  // the child in time. An already ended child just answers its status.
  std::optional<int> stop(std::chrono::milliseconds limit = std::chrono::seconds(10));

 private:
  explicit ChildProcess(pid_t pid) : pid_(pid) {}

  pid_t pid_ = -1;
  std::optional<int> status_;
};

}  // namespace tarvelo::platform
