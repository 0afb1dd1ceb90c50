// What a process of the application has loaded: the shared libraries in its
// /proc/<pid>/maps, and a way to look at a short command before it ends (it is
// held at its first write to standard output, which goes into a full pipe).
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace tarvelo::testing {

// The file names ("libc.so.6", "tarvelo-window.so") of the shared objects
// `pid` maps now; empty once it is gone.
inline std::set<std::string> mapped_libraries(pid_t pid) {
  std::set<std::string> libraries;
  std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
  std::string line;
  while (std::getline(maps, line)) {
    auto slash = line.find('/');
    if (slash == std::string::npos) continue;
    std::string path = line.substr(slash);
    std::string name = path.substr(path.rfind('/') + 1);
    if (name.find(".so") != std::string::npos) libraries.insert(name);
  }
  return libraries;
}

// True when one of `libraries` belongs to GTK, GDK, WebKitGTK or its
// JavaScript engine.
inline bool maps_window_toolkit(const std::set<std::string>& libraries) {
  for (const std::string& name : libraries) {
    for (const char* toolkit : {"libgtk", "libgdk-", "libwebkit", "libjavascriptcore"}) {
      if (name.rfind(toolkit, 0) == 0) return true;
    }
  }
  return false;
}

// Runs `argv` with exactly the environment `env`, standard error to
// /dev/null, until it blocks on its first write to standard output; calls
// `look(pid)` then, and lets it finish. Its exit status, or -1 when it could
// not be started or ended without writing anything.
inline int run_held_at_first_output(const std::vector<std::string>& argv,
                                    const std::map<std::string, std::string>& env,
                                    const std::function<void(pid_t)>& look) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return -1;
  // A pipe of one page, filled: the first byte the child writes waits.
  fcntl(fds[1], F_SETPIPE_SZ, 4096);
  fcntl(fds[1], F_SETFL, O_NONBLOCK);
  const std::string filler(4096, '.');
  while (write(fds[1], filler.data(), filler.size()) > 0) {
  }
  fcntl(fds[1], F_SETFL, 0);

  std::vector<std::string> env_text;
  for (const auto& [name, value] : env) env_text.push_back(name + "=" + value);
  std::vector<char*> args, envp;
  std::vector<std::string> argv_copy = argv;
  for (auto& a : argv_copy) args.push_back(a.data());
  args.push_back(nullptr);
  for (auto& e : env_text) envp.push_back(e.data());
  envp.push_back(nullptr);

  pid_t pid = fork();
  if (pid == 0) {
    dup2(fds[1], STDOUT_FILENO);
    int null = open("/dev/null", O_WRONLY);
    dup2(null, STDERR_FILENO);
    execve(args[0], args.data(), envp.data());
    _exit(127);
  }
  close(fds[1]);
  if (pid < 0) {
    close(fds[0]);
    return -1;
  }
  bool held = false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!held && std::chrono::steady_clock::now() < deadline) {
    std::ifstream wchan("/proc/" + std::to_string(pid) + "/wchan");
    std::string where;
    wchan >> where;
    if (where.find("pipe") != std::string::npos) {
      held = true;
    } else if (waitpid(pid, nullptr, WNOHANG) == pid) {
      close(fds[0]);
      return -1;
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  if (held) look(pid);
  char buffer[4096];
  while (read(fds[0], buffer, sizeof buffer) > 0) {
  }
  close(fds[0]);
  int raw = 0;
  waitpid(pid, &raw, 0);
  if (!held) return -1;
  return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

}  // namespace tarvelo::testing
