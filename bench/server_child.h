// The real tarvelo server as a child of a benchmark, so that what is measured
// is the server's own memory and answers: a fresh data home under the build
// folder, `--manage migrate`, then `--manage runserver 127.0.0.1:<port>` with
// its output in a log file beside the data home. Also the child's resident
// memory and its peak, which reset_peak() starts again (clear_refs 5).
//
// One thread uses it; the child is stopped (SIGTERM, then SIGKILL) when the
// object goes.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace tarvelo::bench {

class ServerChild {
 public:
  // `name`: the folder under <build>/bench-homes.
  explicit ServerChild(const std::string& name) {
    namespace fs = std::filesystem;
    root_ = fs::path(TARVELO_BENCH_BUILD_DIR) / "bench-homes" / name;
    fs::remove_all(root_);
    fs::create_directories(root_ / "user");
    env_ = {{"TARVELO_DATA_HOME", (root_ / "home").string()},
            {"HOME", (root_ / "user").string()},
            {"LOG_LEVEL", "WARNING"}};
    const std::string exe = std::string(TARVELO_BENCH_BUILD_DIR) + "/tarvelo";
    if (wait_for(spawn({exe, "--manage", "migrate", "--noinput"})) != 0)
      throw std::runtime_error("migrate failed; see " + log().string());
    port_ = free_port();
    pid_ =
        spawn({exe, "--manage", "runserver", "127.0.0.1:" + std::to_string(port_), "--noreload"});
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!answers()) {
      if (std::chrono::steady_clock::now() > limit)
        throw std::runtime_error("the server did not start; see " + log().string());
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
  ~ServerChild() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    for (int i = 0; i < 100 && ::waitpid(pid_, nullptr, WNOHANG) == 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  ServerChild(const ServerChild&) = delete;
  ServerChild& operator=(const ServerChild&) = delete;

  int port() const { return port_; }
  const std::filesystem::path& root() const { return root_; }
  std::filesystem::path log() const { return root_ / "server.log"; }

  // "VmRSS" or "VmHWM" of the server, in MB (10^6 bytes).
  double memory_mb(const std::string& field) const {
    std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
    std::string line;
    while (std::getline(status, line))
      if (line.rfind(field + ":", 0) == 0)
        return std::stod(line.substr(field.size() + 1)) * 1024 / 1e6;
    return -1;
  }
  // The peak (VmHWM) starts again from what is resident now.
  void reset_peak() const { std::ofstream("/proc/" + std::to_string(pid_) + "/clear_refs") << "5"; }

 private:
  pid_t spawn(const std::vector<std::string>& argv) {
    const int out = ::open(log().c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    pid_t pid = ::fork();
    if (pid == 0) {
      ::setpgid(0, 0);
      ::dup2(out, 1);
      ::dup2(out, 2);
      for (const auto& [name, value] : env_) ::setenv(name.c_str(), value.c_str(), 1);
      ::unsetenv("ADMIN_ACCESS_CODE");
      ::unsetenv("APP_BUILD_CHANNEL");
      std::vector<char*> args;
      for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
      args.push_back(nullptr);
      ::execv(args[0], args.data());
      ::_exit(127);
    }
    ::close(out);
    return pid;
  }
  static int wait_for(pid_t pid) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  static sockaddr_in loopback(int port) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    return addr;
  }
  static int free_port() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr = loopback(0);
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    ::close(fd);
    return ntohs(addr.sin_port);
  }
  bool answers() const {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr = loopback(port_);
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    ::close(fd);
    return ok;
  }

  std::filesystem::path root_;
  std::map<std::string, std::string> env_;
  int port_ = 0;
  pid_t pid_ = 0;
};

}  // namespace tarvelo::bench
