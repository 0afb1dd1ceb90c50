// The real executable serving on loopback for end-to-end tests: a fresh data
// home migrated with `--manage migrate`, then `--manage runserver
// 127.0.0.1:<free port> --noreload` in its own process group. Its output
// passes through a pipe into a log file of the test's folder; the constructor
// returns once the server has said that it listens (no polling), and starts it
// again on another port when the one it was given was taken meanwhile. A
// TARVELO_DATA_HOME in the environment it is given names the data home
// instead (a test that needs it on a file system of its own).
// Stopped (SIGTERM, then SIGKILL) when destroyed. Also what a test reads of
// the running server from outside: its memory.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "run_process.h"
#include "test_dirs.h"

namespace tarvelo::testing {

// A port nobody listens on right now (another process may take it before the
// server binds it; ServerProcess then tries another).
inline int free_loopback_port() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = 0;
  bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  close(fd);
  return ntohs(addr.sin_port);
}

class ServerProcess {
 public:
  using Env = std::map<std::string, std::optional<std::string>>;

  // Generous: a loaded machine may take long to start the server.
  static constexpr std::chrono::seconds kStartLimit{120};

  ServerProcess(const std::string& name, Env env) {
    root_ = fresh_test_dir("e2e/" + name);
    auto given = env.find("TARVELO_DATA_HOME");
    data_home_ = given != env.end() && given->second ? std::filesystem::path(*given->second)
                                                     : root_ / "data-home";
    env["TARVELO_DATA_HOME"] = data_home_.string();
    env["HOME"] = (root_ / "user").string();
    std::filesystem::create_directories(root_ / "user");
    env_ = env;
    const std::string exe = std::string(TARVELO_TEST_BUILD_DIR) + "/tarvelo";
    ProcessResult migrated = run_process({exe, "--manage", "migrate", "--noinput"}, env_);
    if (migrated.status != 0) throw std::runtime_error("migrate failed: " + migrated.output);
    for (int attempt = 0; attempt < 5; ++attempt) {
      port_ = free_loopback_port();
      start(exe);
      if (wait_until_listening()) return;
      stop();
      if (log_text().find("port is already in use") == std::string::npos) break;
    }
    throw std::runtime_error("the server did not start serving; its log:\n" + log_text());
  }
  ~ServerProcess() { stop(); }
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;

  int port() const { return port_; }
  pid_t pid() const { return pid_; }
  const std::filesystem::path& data_home() const { return data_home_; }
  const std::filesystem::path& root() const { return root_; }
  std::filesystem::path log_path() const { return root_ / "server.log"; }

  std::string log_text() const {
    std::ifstream log(log_path(), std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(log)), {});
  }

  void stop() {
    if (pid_ > 0) {
      kill(-pid_, SIGTERM);
      if (!exits_within(std::chrono::seconds(10))) kill(-pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
      kill(-pid_, SIGKILL);  // whatever the server started and left behind
      pid_ = 0;
    }
    if (reader_.joinable()) reader_.join();
  }

 private:
  void start(const std::string& exe) {
    std::vector<std::string> env_text = child_environment(env_);
    std::vector<std::string> argv = {exe, "--manage", "runserver",
                                     "127.0.0.1:" + std::to_string(port_), "--noreload"};
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("no pipe for the server's output");
    {
      std::lock_guard lock(mu_);
      listening_ = closed_ = false;
    }
    pid_ = fork();
    if (pid_ == 0) {
      setpgid(0, 0);
      dup2(out[1], 1);
      dup2(out[1], 2);
      int null = open("/dev/null", O_RDONLY);
      dup2(null, 0);
      std::vector<char*> args, envp;
      for (auto& a : argv) args.push_back(a.data());
      args.push_back(nullptr);
      for (auto& e : env_text) envp.push_back(e.data());
      envp.push_back(nullptr);
      execve(args[0], args.data(), envp.data());
      _exit(127);
    }
    setpgid(pid_, pid_);
    close(out[1]);
    reader_ = std::thread([this, fd = out[0]] { copy_output(fd); });
  }

  // Copies the server's output into the log file and notes when it says it
  // listens and when its output ends.
  void copy_output(int fd) {
    const std::string ready = "Starting development server at http://";
    std::ofstream log(log_path(), std::ios::binary);
    std::string seen;
    char buffer[4096];
    ssize_t n;
    while ((n = read(fd, buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR)) {
      if (n < 0) continue;
      log.write(buffer, n);
      log.flush();
      if (seen.size() < 64 * 1024) {
        seen.append(buffer, static_cast<std::size_t>(n));
        if (seen.find(ready) != std::string::npos) {
          std::lock_guard lock(mu_);
          listening_ = true;
          changed_.notify_all();
        }
      }
    }
    close(fd);
    std::lock_guard lock(mu_);
    closed_ = true;
    changed_.notify_all();
  }

  bool wait_until_listening() {
    std::unique_lock lock(mu_);
    changed_.wait_for(lock, kStartLimit, [&] { return listening_ || closed_; });
    return listening_;
  }

  // Waits for the server's end on a process descriptor.
  bool exits_within(std::chrono::milliseconds limit) {
    int fd = static_cast<int>(syscall(SYS_pidfd_open, pid_, 0));
    if (fd < 0) return false;
    pollfd p{fd, POLLIN, 0};
    int r;
    do {
      r = poll(&p, 1, static_cast<int>(limit.count()));
    } while (r < 0 && errno == EINTR);
    close(fd);
    return r > 0;
  }

  std::filesystem::path root_;
  std::filesystem::path data_home_;
  Env env_;
  int port_ = 0;
  pid_t pid_ = 0;
  std::thread reader_;
  std::mutex mu_;
  std::condition_variable changed_;
  bool listening_ = false;
  bool closed_ = false;
};

// "VmRSS" or "VmHWM" (the peak) of a process, in bytes; 0, and a test
// failure, when /proc has no such line for it.
inline std::uint64_t memory_of(pid_t pid, const std::string& field) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind(field + ":", 0) == 0) return std::stoull(line.substr(field.size() + 1)) * 1024;
  ADD_FAILURE() << "no " << field << " for " << pid;
  return 0;
}

// Fails the test, with the server's log, when the server is not running (the
// constructor has already waited until it listens).
inline void wait_until_serving(const ServerProcess& server) {
  if (server.pid() <= 0) FAIL() << "the server is not running; its log:\n" << server.log_text();
}

// The server child of a launcher that runs on `data_home`: the process whose
// command line serves 127.0.0.1:<port> and whose environment names that data
// home (other launchers on this machine may serve the same port later); -1
// when there is none.
inline pid_t launcher_server_pid(int port, const std::filesystem::path& data_home) {
  const std::string address = "127.0.0.1:" + std::to_string(port) + '\0';
  const std::string home = "TARVELO_DATA_HOME=" + data_home.string() + '\0';
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    const std::string command = read_file(entry.path() / "cmdline");
    if (command.find("runserver") == std::string::npos ||
        command.find(address) == std::string::npos) {
      continue;
    }
    if (('\0' + read_file(entry.path() / "environ")).find('\0' + home) != std::string::npos)
      return std::stoi(name);
  }
  return -1;
}

}  // namespace tarvelo::testing
