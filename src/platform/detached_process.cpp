// Detached starts: fork, a new session, a second fork so the program is
// adopted away from us, then exec. Two close-on-exec pipes report the
// program's id and, when exec fails, its errno; the first one also carries
// the program's exit status when the caller waits a moment for it.
#include "platform/detached_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>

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

// In the middle process: waits up to `limit_ms` for the program and reports its
// raw wait status, or -1 while it still runs (only async-signal-safe calls).
void report_early_status(pid_t program, long limit_ms, int status_fd) {
  const timespec pause{0, 10 * 1000 * 1000};
  for (long waited = 0;; waited += 10) {
    int raw = 0;
    pid_t rc = waitpid(program, &raw, WNOHANG);
    if (rc == program) {
      write_int(status_fd, raw);
      return;
    }
    if (rc < 0 || waited >= limit_ms) break;
    nanosleep(&pause, nullptr);
  }
  write_int(status_fd, -1);
}

// The start of both forms; with `limit_ms` >= 0 the middle process waits that
// long for the program and `*early_status` gets what it saw.
pid_t start_detached(const std::vector<std::string>& argv, const std::filesystem::path& working_dir,
                     long limit_ms, std::optional<int>* early_status) {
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
    pid_t program_pid = fork();
    if (program_pid == 0) exec_program(args.data(), folder.c_str(), null_fd, error_pipe[1]);
    write_int(pid_pipe[1], program_pid);
    if (program_pid > 0 && limit_ms >= 0) report_early_status(program_pid, limit_ms, pid_pipe[1]);
    _exit(program_pid < 0 ? 1 : 0);
  }
  int fork_errno = errno;
  ::close(null_fd);
  ::close(pid_pipe[1]);
  ::close(error_pipe[1]);
  long program_pid = -1;
  long exec_errno = 0;
  bool started = false;
  long raw_status = -1;
  if (middle > 0) {
    started = read_int(pid_pipe[0], program_pid) && program_pid > 0;
    if (started && limit_ms >= 0 && !read_int(pid_pipe[0], raw_status)) raw_status = -1;
    while (waitpid(middle, nullptr, 0) < 0 && errno == EINTR) {
    }
    // End of file without a number: exec succeeded.
    if (started && read_int(error_pipe[0], exec_errno)) started = false;
  }
  ::close(pid_pipe[0]);
  ::close(error_pipe[0]);
  if (middle < 0) throw ProcessError("Cannot start " + program + ": " + std::strerror(fork_errno));
  if (!started) {
    throw ProcessError("Cannot start " + program + ": " +
                       (exec_errno ? std::strerror(static_cast<int>(exec_errno))
                                   : std::string("the process could not be created")));
  }
  if (early_status && raw_status >= 0) {
    *early_status = support::decode_wait_status(static_cast<int>(raw_status));
  }
  return static_cast<pid_t>(program_pid);
}

}  // namespace

pid_t start_detached_process(const std::vector<std::string>& argv,
                             const std::filesystem::path& working_dir) {
  return start_detached(argv, working_dir, -1, nullptr);
}

std::optional<int> run_detached_process_for(const std::vector<std::string>& argv,
                                            const std::filesystem::path& working_dir,
                                            std::chrono::milliseconds limit) {
  std::optional<int> status;
  start_detached(argv, working_dir, std::max<long>(0, limit.count()), &status);
  return status;
}

}  // namespace tarvelo::platform
