// Detached starts: fork, a new session, a second fork so the program is
// adopted away from us, then exec. Two close-on-exec pipes report the
// program's id and, when exec fails, its errno.
#include "platform/detached_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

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

}  // namespace

pid_t start_detached_process(const std::vector<std::string>& argv,
                             const std::filesystem::path& working_dir) {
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
  ::close(pid_pipe[0]);
  ::close(error_pipe[0]);
  if (middle < 0) throw ProcessError("Cannot start " + program + ": " + std::strerror(fork_errno));
  if (!started) {
    throw ProcessError("Cannot start " + program + ": " +
                       (exec_errno ? std::strerror(static_cast<int>(exec_errno))
                                   : std::string("the process could not be created")));
  }
  return static_cast<pid_t>(program_pid);
}

}  // namespace tarvelo::platform
