// Child processes over posix_spawn (or fork, for children that end with their
// parent): a new process group per child, so that one signal reaches the child
// and everything it started.
#include "platform/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <thread>

#include "support/spawn.h"

namespace tarvelo::platform {
namespace {

// The child's argv and environment as C arrays, built before the child exists
// (nothing may allocate between fork and exec).
struct ExecArguments {
  std::vector<std::string> env_entries;
  std::vector<char*> argv;
  std::vector<char*> envp;
  explicit ExecArguments(const ProcessSpec& spec) {
    argv = support::spawn_arguments(spec.argv);
    env_entries.reserve(spec.environment.size());
    for (const auto& [name, value] : spec.environment) env_entries.push_back(name + "=" + value);
    for (std::string& entry : env_entries) envp.push_back(entry.data());
    envp.push_back(nullptr);
  }
};

// Opened by the child itself, before it changes folder, so nothing leaks into
// this process and a relative output path means the same as here.
std::string absolute_output(const ProcessSpec& spec) {
  return spec.output_file.empty() ? std::string()
                                  : std::filesystem::absolute(spec.output_file).string();
}

bool searches_path(const std::string& program) { return program.find('/') == std::string::npos; }

constexpr std::size_t kMaxStandardInput = 65536;

// The read end of a pipe already holding `content` (closed at exec; the child
// gets it as its standard input), or -1 for /dev/null when there is none.
struct InputPipe {
  int read_end = -1;
  InputPipe(const std::string& program, const std::string& content) {
    if (content.empty()) return;
    if (content.size() > kMaxStandardInput)
      throw ProcessError("Cannot start " + program + ": standard input too large");
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0)
      throw ProcessError("Cannot start " + program + ": " + std::strerror(errno));
    std::size_t written = 0;
    while (written < content.size()) {
      ssize_t n = write(ends[1], content.data() + written, content.size() - written);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      written += static_cast<std::size_t>(n);
    }
    close(ends[1]);
    read_end = ends[0];
    if (written < content.size()) {
      close(read_end);
      throw ProcessError("Cannot start " + program + ": standard input not written");
    }
  }
  ~InputPipe() {
    if (read_end >= 0) close(read_end);
  }
  InputPipe(const InputPipe&) = delete;
  InputPipe& operator=(const InputPipe&) = delete;
};

pid_t spawn(const ProcessSpec& spec, ExecArguments& exec, const InputPipe& input) {
  support::SpawnSetup setup;
  if (input.read_end >= 0) {
    posix_spawn_file_actions_adddup2(&setup.actions, input.read_end, STDIN_FILENO);
  } else {
    posix_spawn_file_actions_addopen(&setup.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  }
  std::string output = absolute_output(spec);
  if (!output.empty()) {
    posix_spawn_file_actions_addopen(&setup.actions, STDOUT_FILENO, output.c_str(),
                                     O_WRONLY | O_APPEND | O_CREAT, 0644);
    posix_spawn_file_actions_adddup2(&setup.actions, STDOUT_FILENO, STDERR_FILENO);
  }
  std::string working_dir = spec.working_dir.string();
  if (!working_dir.empty()) {
    posix_spawn_file_actions_addchdir_np(&setup.actions, working_dir.c_str());
  }

  const std::string& program = spec.argv.front();
  pid_t pid = -1;
  int rc = searches_path(program)
               ? posix_spawnp(&pid, program.c_str(), &setup.actions, &setup.attributes,
                              exec.argv.data(), exec.envp.data())
               : posix_spawn(&pid, program.c_str(), &setup.actions, &setup.attributes,
                             exec.argv.data(), exec.envp.data());
  if (rc != 0) throw ProcessError("Cannot start " + program + ": " + std::strerror(rc));
  return pid;
}

// Tells the parent why the child could not start, and ends the child.
[[noreturn]] void report_failure(int report) {
  int error = errno;
  ssize_t ignored = write(report, &error, sizeof error);
  (void)ignored;
  _exit(127);
}

// The child's part of fork_ending_with_parent: async-signal-safe calls only.
[[noreturn]] void exec_in_child(const std::string& program, const std::string& output,
                                const std::string& working_dir, ExecArguments& exec, pid_t parent,
                                int input, int report) {
  setpgid(0, 0);
  // Asked before the check, so a parent that ends in between is still seen.
  if (prctl(PR_SET_PDEATHSIG, SIGTERM) != 0) report_failure(report);
  if (getppid() != parent) _exit(1);
  int in = input >= 0 ? input : open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (in < 0 || dup2(in, STDIN_FILENO) < 0) report_failure(report);
  if (!output.empty()) {
    int out = open(output.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (out < 0 || dup2(out, STDOUT_FILENO) < 0 || dup2(out, STDERR_FILENO) < 0)
      report_failure(report);
  }
  if (!working_dir.empty() && chdir(working_dir.c_str()) != 0) report_failure(report);
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  for (int signal_number = 1; signal_number < NSIG; ++signal_number) {
    sigaction(signal_number, &default_action, nullptr);
  }
  sigset_t no_signals;
  sigemptyset(&no_signals);
  sigprocmask(SIG_SETMASK, &no_signals, nullptr);
  if (searches_path(program)) {
    execvpe(program.c_str(), exec.argv.data(), exec.envp.data());
  } else {
    execve(program.c_str(), exec.argv.data(), exec.envp.data());
  }
  report_failure(report);
}

// posix_spawn cannot ask for the parent-death signal, so these children are
// forked; what the child could not do comes back through a close-on-exec pipe.
pid_t fork_ending_with_parent(const ProcessSpec& spec, ExecArguments& exec,
                              const InputPipe& input) {
  const std::string& program = spec.argv.front();
  const std::string output = absolute_output(spec);
  const std::string working_dir = spec.working_dir.string();
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) {
    throw ProcessError("Cannot start " + program + ": " + std::strerror(errno));
  }
  const pid_t parent = getpid();
  pid_t pid = _Fork();
  if (pid == 0) {
    close(report[0]);
    exec_in_child(program, output, working_dir, exec, parent, input.read_end, report[1]);
  }
  if (pid < 0) {
    int error = errno;
    close(report[0]);
    close(report[1]);
    throw ProcessError("Cannot start " + program + ": " + std::strerror(error));
  }
  close(report[1]);
  // Also set here, so that a signal to the group reaches the child even before
  // it got to its own setpgid.
  setpgid(pid, pid);
  int error = 0;
  ssize_t got;
  do {
    got = read(report[0], &error, sizeof error);
  } while (got < 0 && errno == EINTR);
  close(report[0]);
  if (got == static_cast<ssize_t>(sizeof error)) {
    int raw = 0;
    while (waitpid(pid, &raw, 0) < 0 && errno == EINTR) {
    }
    throw ProcessError("Cannot start " + program + ": " + std::strerror(error));
  }
  return pid;
}

}  // namespace

ChildProcess ChildProcess::start(const ProcessSpec& spec) {
  if (spec.argv.empty()) throw ProcessError("Cannot start a child process without a program.");
  ExecArguments exec(spec);
  InputPipe input(spec.argv.front(), spec.standard_input);
  return ChildProcess(spec.end_with_parent ? fork_ending_with_parent(spec, exec, input)
                                           : spawn(spec, exec, input));
}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid_(other.pid_), status_(other.status_) {
  other.pid_ = -1;
  other.status_.reset();
}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
  if (this != &other) {
    this->~ChildProcess();
    pid_ = other.pid_;
    status_ = other.status_;
    other.pid_ = -1;
    other.status_.reset();
  }
  return *this;
}

ChildProcess::~ChildProcess() {
  if (pid_ > 0 && !poll()) {
    signal_group(SIGKILL);
    wait();
  }
}

int ChildProcess::open_exit_descriptor() const {
  if (status_ || pid_ <= 0) return -1;
  // Not reaped yet, so the id is still this child's.
  // Close-on-exec from the start.
  const long fd = syscall(SYS_pidfd_open, pid_, 0);
  return fd < 0 ? -1 : static_cast<int>(fd);
}

std::optional<int> ChildProcess::poll() {
  if (status_ || pid_ <= 0) return status_;
  int raw = 0;
  pid_t rc;
  do {
    rc = waitpid(pid_, &raw, WNOHANG);
  } while (rc < 0 && errno == EINTR);
  if (rc == pid_) {
    status_ = support::decode_wait_status(raw);
  } else if (rc < 0) {
    // Reaped elsewhere (or never ours): nothing left to wait for.
    status_ = 1;
  }
  return status_;
}

std::optional<int> ChildProcess::wait_for(std::chrono::milliseconds limit) {
  using clock = std::chrono::steady_clock;
  const auto deadline = clock::now() + limit;
  // The pause doubles up to its cap and stays there: doubling on would
  // overflow after some sixty rounds, little more than a second's wait.
  constexpr auto longest_pause = std::chrono::milliseconds(20);
  auto pause = std::chrono::milliseconds(1);
  while (true) {
    if (auto status = poll()) return status;
    auto now = clock::now();
    if (now >= deadline) return std::nullopt;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now);
    std::this_thread::sleep_for(std::min(pause, left));
    pause = std::min(pause * 2, longest_pause);
  }
}

int ChildProcess::wait() {
  if (status_ || pid_ <= 0) return status_.value_or(1);
  int raw = 0;
  pid_t rc;
  do {
    rc = waitpid(pid_, &raw, 0);
  } while (rc < 0 && errno == EINTR);
  status_ = rc == pid_ ? support::decode_wait_status(raw) : 1;
  return *status_;
}

void ChildProcess::signal_group(int signal) {
  if (pid_ <= 0 || poll()) return;
  // The child leads its own group; signalling the negative id reaches the group.
  if (kill(-pid_, signal) != 0) kill(pid_, signal);
}

std::optional<int> ChildProcess::stop(std::chrono::milliseconds limit) {
  if (auto status = poll()) return status;
  signal_group(SIGTERM);
  if (auto status = wait_for(limit)) return status;
  signal_group(SIGKILL);
  return wait_for(limit);
}

}  // namespace tarvelo::platform
