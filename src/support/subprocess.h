// Running a program to its end with bytes on its standard input and both of
// its output streams captured, under a time limit: the form in which helper
// programs (the XSLT processor) are called. Never through a shell: the
// arguments reach the program exactly as given.
//
// The child runs as the leader of a new process group, inherits this
// process's environment and no file descriptor besides its three streams.
// When the time limit passes, or standard output grows past its cap, the
// whole group is killed (SIGKILL) and reaped before the call returns.
//
// Thread safety: may be called from several threads at once; each call owns
// its child. Errors: a child that cannot be started throws SubprocessError;
// everything the child does (a failing exit, a crash, the limit) is reported
// in the CapturedRun.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace tarvelo::support {

class SubprocessError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct CapturedRunSpec {
  // argv[0] is the program: a path, or a name searched in PATH.
  std::vector<std::string> argv;
  // Written to the child's standard input, which is then closed.
  std::string input;
  std::chrono::milliseconds time_limit = std::chrono::seconds(60);
  // More standard output than this stops the child (output_limit_exceeded).
  std::size_t max_output_bytes = 64 * 1024 * 1024;
  // Standard error beyond this is read and dropped.
  std::size_t max_error_bytes = 64 * 1024;
};

struct CapturedRun {
  // The exit code, or 128 + the signal number when a signal ended the child;
  // nothing when this call stopped it (time limit or output cap).
  std::optional<int> exit_status;
  bool timed_out = false;
  bool output_limit_exceeded = false;
  std::string output;  // standard output
  std::string errors;  // standard error, at most max_error_bytes
};

CapturedRun run_captured(const CapturedRunSpec& spec);

}  // namespace tarvelo::support
