// Detached starts: fork, a new session, a second fork so the program is
// adopted away from us, then exec. Two close-on-exec pipes report the
// program's id and, when exec fails, its errno. A watched start puts a
// watcher between the session and the program; the first pipe then also
// carries the program's exit status, whenever it ends.
#include "platform/detached_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "support/spawn.h"

extern char** environ;

namespace tarvelo::platform {
namespace {

void write_int(int fd, long value) {
  ssize_t ignored = ::write(fd, &value, sizeof value);
  (void)ignored;
}

// Reads one long; false at end of file (the writer closed without writing).
bool read_int(int fd, long& value) {
  char* out = reinterpret_cast<char*>(&value);
  std::size_t got = 0;
  while (got < sizeof value) {
    ssize_t n = ::read(fd, out + got, sizeof value - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    got += static_cast<std::size_t>(n);
  }
  return true;
}

// In the grandchild: only async-signal-safe calls.
[[noreturn]] void exec_program(char* const* argv, const char* working_dir, int null_fd,
                               int error_fd) {
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  for (int s = 1; s < NSIG; ++s) signal(s, SIG_DFL);
  if (working_dir[0] != '\0' && chdir(working_dir) != 0) {
    write_int(error_fd, errno);
    _exit(127);
  }
  dup2(null_fd, STDIN_FILENO);
  dup2(null_fd, STDOUT_FILENO);
  dup2(null_fd, STDERR_FILENO);
  // Nothing of ours (listening sockets, databases, logs) may stay open in a
  // program that outlives us; the error pipe closes itself at exec.
  if (error_fd > 3) close_range(3, static_cast<unsigned>(error_fd - 1), 0);
  close_range(static_cast<unsigned>(error_fd + 1), ~0U, 0);
  execve(argv[0], argv, environ);
  write_int(error_fd, errno);
  _exit(127);
}

// In the watcher: starts the program as its own child, says its id, lets go
// of everything of ours but the status pipe, and reports the program's raw
// wait status there once it has ended (only async-signal-safe calls).
[[noreturn]] void watch_program(char* const* argv, const char* working_dir, int null_fd,
                                int error_fd, int status_fd) {
  pid_t program = fork();
  if (program == 0) exec_program(argv, working_dir, null_fd, error_fd);
  ::close(error_fd);
  write_int(status_fd, program);
  if (program < 0) _exit(1);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  for (int s = 1; s < NSIG; ++s) signal(s, SIG_DFL);
  // A reader that has gone makes the last write fail, not end us noisily.
  signal(SIGPIPE, SIG_IGN);
  dup2(null_fd, STDIN_FILENO);
  dup2(null_fd, STDOUT_FILENO);
  dup2(null_fd, STDERR_FILENO);
  if (status_fd > 3) close_range(3, static_cast<unsigned>(status_fd - 1), 0);
  close_range(static_cast<unsigned>(status_fd + 1), ~0U, 0);
  int raw = 0;
  while (waitpid(program, &raw, 0) < 0) {
    if (errno != EINTR) _exit(1);
  }
  write_int(status_fd, raw);
  _exit(0);
}

// The start of both forms; a watched start leaves the read end of the status
// pipe open in `*status_fd`.
pid_t start_detached(const std::vector<std::string>& argv, const std::filesystem::path& working_dir,
                     int* status_fd) {
  if (argv.empty()) throw ProcessError("Cannot start a detached process without a program.");
  const std::string& program = argv.front();
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  const std::string folder = working_dir.string();

  int null_fd = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  if (null_fd < 0) throw ProcessError("Cannot start " + program + ": " + std::strerror(errno));
  int pid_pipe[2];
  int error_pipe[2];
  if (pipe2(pid_pipe, O_CLOEXEC) != 0) {
    int err = errno;
    ::close(null_fd);
    throw ProcessError("Cannot start " + program + ": " + std::strerror(err));
  }
  if (pipe2(error_pipe, O_CLOEXEC) != 0) {
    int err = errno;
    ::close(null_fd);
    ::close(pid_pipe[0]);
    ::close(pid_pipe[1]);
    throw ProcessError("Cannot start " + program + ": " + std::strerror(err));
  }

  pid_t middle = fork();
  if (middle == 0) {
    setsid();
    if (status_fd) {
      pid_t watcher = fork();
      if (watcher == 0)
        watch_program(args.data(), folder.c_str(), null_fd, error_pipe[1], pid_pipe[1]);
      _exit(watcher < 0 ? 1 : 0);
    }
    pid_t program_pid = fork();
    if (program_pid == 0) exec_program(args.data(), folder.c_str(), null_fd, error_pipe[1]);
    write_int(pid_pipe[1], program_pid);
    _exit(program_pid < 0 ? 1 : 0);
  }
  int fork_errno = errno;
  ::close(null_fd);
  ::close(pid_pipe[1]);
  ::close(error_pipe[1]);
  long program_pid = -1;
  long exec_errno = 0;
  bool started = false;
  if (middle > 0) {
    started = read_int(pid_pipe[0], program_pid) && program_pid > 0;
    while (waitpid(middle, nullptr, 0) < 0 && errno == EINTR) {
    }
    // End of file without a number: exec succeeded.
    if (started && read_int(error_pipe[0], exec_errno)) started = false;
  }
  ::close(error_pipe[0]);
  if (!started || !status_fd) ::close(pid_pipe[0]);
  if (middle < 0) throw ProcessError("Cannot start " + program + ": " + std::strerror(fork_errno));
  if (!started) {
    throw ProcessError("Cannot start " + program + ": " +
                       (exec_errno ? std::strerror(static_cast<int>(exec_errno))
                                   : std::string("the process could not be created")));
  }
  if (status_fd) *status_fd = pid_pipe[0];
  return static_cast<pid_t>(program_pid);
}

}  // namespace

pid_t start_detached_process(const std::vector<std::string>& argv,
                             const std::filesystem::path& working_dir) {
  return start_detached(argv, working_dir, nullptr);
}

WatchedProcess start_watched_detached_process(const std::vector<std::string>& argv,
                                              const std::filesystem::path& working_dir) {
  WatchedProcess started;
  started.pid = start_detached(argv, working_dir, &started.status_fd);
  return started;
}

std::optional<int> read_watched_exit(int status_fd) {
  long raw = 0;
  if (!read_int(status_fd, raw)) return std::nullopt;
  return support::decode_wait_status(static_cast<int>(raw));
}

}  // namespace tarvelo::platform
