// The real executable serving on loopback for end-to-end tests: a fresh data
// home migrated with `--manage migrate`, then `--manage runserver
// 127.0.0.1:<free port> --noreload` in its own process group, its output in a
// log file of the data home's folder. Stopped (SIGTERM, then SIGKILL) when
// destroyed.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "run_process.h"
#include "test_dirs.h"

extern char** environ;

namespace tarvelo::testing {

// A port nobody listens on right now.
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

  ServerProcess(const std::string& name, Env env) {
    root_ = fresh_test_dir("e2e/" + name);
    data_home_ = root_ / "data-home";
    env["TARVELO_DATA_HOME"] = data_home_.string();
    env["HOME"] = (root_ / "user").string();
    std::filesystem::create_directories(root_ / "user");
    env_ = env;
    const std::string exe = std::string(TARVELO_TEST_BUILD_DIR) + "/tarvelo";
    ProcessResult migrated = run_process({exe, "--manage", "migrate", "--noinput"}, env_);
    if (migrated.status != 0) throw std::runtime_error("migrate failed: " + migrated.output);
    port_ = free_loopback_port();
    start(exe);
  }
  ~ServerProcess() { stop(); }
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;

  int port() const { return port_; }
  pid_t pid() const { return pid_; }
  const std::filesystem::path& data_home() const { return data_home_; }
  const std::filesystem::path& root() const { return root_; }
  std::filesystem::path log_path() const { return root_ / "server.log"; }

  void stop() {
    if (pid_ <= 0) return;
    kill(-pid_, SIGTERM);
    for (int i = 0; i < 100; ++i) {
      if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
        pid_ = 0;
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    kill(-pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = 0;
  }

 private:
  void start(const std::string& exe) {
    std::map<std::string, std::string> merged;
    for (char** e = environ; e && *e; ++e) {
      std::string entry(*e);
      auto eq = entry.find('=');
      if (eq != std::string::npos) merged[entry.substr(0, eq)] = entry.substr(eq + 1);
    }
    for (const auto& [name, value] : env_) {
      if (value)
        merged[name] = *value;
      else
        merged.erase(name);
    }
    std::vector<std::string> env_text;
    for (const auto& [name, value] : merged) env_text.push_back(name + "=" + value);
    std::vector<std::string> argv = {exe, "--manage", "runserver",
                                     "127.0.0.1:" + std::to_string(port_), "--noreload"};
    std::string log = log_path().string();
    pid_ = fork();
    if (pid_ == 0) {
      setpgid(0, 0);
      FILE* out = fopen(log.c_str(), "w");
      if (out) {
        dup2(fileno(out), 1);
        dup2(fileno(out), 2);
      }
      std::vector<char*> args, envp;
      for (auto& a : argv) args.push_back(a.data());
      args.push_back(nullptr);
      for (auto& e : env_text) envp.push_back(e.data());
      envp.push_back(nullptr);
      execve(args[0], args.data(), envp.data());
      _exit(127);
    }
    setpgid(pid_, pid_);
  }

  std::filesystem::path root_;
  std::filesystem::path data_home_;
  Env env_;
  int port_ = 0;
  pid_t pid_ = 0;
};

// Waits until the server answers its favicon; fails the test with the
// server's log when it does not within 10 s.
inline void wait_until_serving(const ServerProcess& server) {
  httplib::Client probe("127.0.0.1", server.port());
  probe.set_connection_timeout(1, 0);
  for (int i = 0; i < 200; ++i) {
    if (auto r = probe.Get("/favicon.ico"); r && r->status == 200) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  std::ifstream log(server.log_path());
  std::string text((std::istreambuf_iterator<char>(log)), {});
  FAIL() << "the server did not answer; its log:\n" << text;
}

}  // namespace tarvelo::testing
