// Child processes over posix_spawn: a new process group per child, so that one
// signal reaches the child and everything it started.
#include "platform/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <thread>

#include "support/spawn.h"

namespace tarvelo::platform {

using support::decode_wait_status;

ChildProcess ChildProcess::start(const ProcessSpec& spec) {
  if (spec.argv.empty()) throw ProcessError("Cannot start a child process without a program.");
  const std::string& program = spec.argv.front();

  support::SpawnSetup setup;
  posix_spawn_file_actions_addopen(&setup.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  // Opened by the child itself, before it changes folder, so nothing leaks into
  // this process and a relative output path means the same as here.
  std::string output = spec.output_file.empty()
                           ? std::string()
                           : std::filesystem::absolute(spec.output_file).string();
  if (!output.empty()) {
    posix_spawn_file_actions_addopen(&setup.actions, STDOUT_FILENO, output.c_str(),
                                     O_WRONLY | O_APPEND | O_CREAT, 0644);
    posix_spawn_file_actions_adddup2(&setup.actions, STDOUT_FILENO, STDERR_FILENO);
  }
  std::string working_dir = spec.working_dir.string();
  if (!working_dir.empty()) {
    posix_spawn_file_actions_addchdir_np(&setup.actions, working_dir.c_str());
  }

  std::vector<char*> argv = support::spawn_arguments(spec.argv);
  std::vector<std::string> env_entries;
  env_entries.reserve(spec.environment.size());
  for (const auto& [name, value] : spec.environment) env_entries.push_back(name + "=" + value);
  std::vector<char*> envp;
  for (std::string& entry : env_entries) envp.push_back(entry.data());
  envp.push_back(nullptr);

  pid_t pid = -1;
  bool search_path = program.find('/') == std::string::npos;
  int rc = search_path ? posix_spawnp(&pid, program.c_str(), &setup.actions, &setup.attributes,
                                      argv.data(), envp.data())
                       : posix_spawn(&pid, program.c_str(), &setup.actions, &setup.attributes,
                                     argv.data(), envp.data());
  if (rc != 0) {
    throw ProcessError("Cannot start " + program + ": " + std::strerror(rc));
  }
  return ChildProcess(pid);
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

std::optional<int> ChildProcess::poll() {
  if (status_ || pid_ <= 0) return status_;
  int raw = 0;
  pid_t rc;
  do {
    rc = waitpid(pid_, &raw, WNOHANG);
  } while (rc < 0 && errno == EINTR);
  if (rc == pid_) {
    status_ = decode_wait_status(raw);
  } else if (rc < 0) {
    // Reaped elsewhere (or never ours): nothing left to wait for.
    status_ = 1;
  }
  return status_;
}

std::optional<int> ChildProcess::wait_for(std::chrono::milliseconds limit) {
  using clock = std::chrono::steady_clock;
  const auto deadline = clock::now() + limit;
  auto pause = std::chrono::milliseconds(1);
  while (true) {
    if (auto status = poll()) return status;
    auto now = clock::now();
    if (now >= deadline) return std::nullopt;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now);
    std::this_thread::sleep_for(std::min({pause, left, std::chrono::milliseconds(20)}));
    pause *= 2;
  }
}

int ChildProcess::wait() {
  if (status_ || pid_ <= 0) return status_.value_or(1);
  int raw = 0;
  pid_t rc;
  do {
    rc = waitpid(pid_, &raw, 0);
  } while (rc < 0 && errno == EINTR);
  status_ = rc == pid_ ? decode_wait_status(raw) : 1;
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
