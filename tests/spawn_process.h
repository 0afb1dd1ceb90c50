// A child process a test can watch and kill while it runs (run_process waits
// for its end), and a loopback port that stays taken while the object lives.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "run_process.h"

namespace tarvelo::testing {

// Starts `argv` with the test's environment changed by `env` (std::nullopt
// removes a variable), its output appended to `log`. Returns the child's id.
inline pid_t spawn_process(const std::vector<std::string>& argv,
                           const std::map<std::string, std::optional<std::string>>& env,
                           const std::filesystem::path& log) {
  std::vector<std::string> env_text = child_environment(env), args_text = argv;
  std::vector<char*> envp, args;
  for (auto& e : env_text) envp.push_back(e.data());
  envp.push_back(nullptr);
  for (auto& a : args_text) args.push_back(a.data());
  args.push_back(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    int out = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    dup2(out, 1);
    dup2(out, 2);
    int null = open("/dev/null", O_RDONLY);
    dup2(null, 0);
    execve(args[0], args.data(), envp.data());
    _exit(127);
  }
  return pid;
}

// True once the child has ended (it is reaped then).
inline bool process_ended(pid_t pid) {
  int status = 0;
  return waitpid(pid, &status, WNOHANG) == pid;
}

// Reaps the child; a child already reaped is no error.
inline void wait_process(pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
}

class TakenPort {
 public:
  TakenPort() {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    listen(fd_, 1);
    socklen_t len = sizeof addr;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
  }
  ~TakenPort() { close(fd_); }
  TakenPort(const TakenPort&) = delete;
  TakenPort& operator=(const TakenPort&) = delete;
  int number() const { return port_; }

 private:
  int fd_ = -1;
  int port_ = 0;
};

}  // namespace tarvelo::testing
