// The shared posix_spawn set-up.
#include "support/spawn.h"

#include <signal.h>
#include <unistd.h>

#include <sys/wait.h>
#include <algorithm>
#include <cerrno>
#include <thread>

// The current environment is passed unchanged to every child.
extern char** environ;

namespace tarvelo::support {

// Process group 0 makes the child lead a new group whose id equals its pid, which
// kill_group_and_reap relies on; the full default set undoes any signal this process ignores, and
// the empty mask unblocks all.
SpawnSetup::SpawnSetup() {
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_init(&attributes);
  sigset_t no_signals;
  sigemptyset(&no_signals);
  sigset_t all_signals;
  sigfillset(&all_signals);
  posix_spawnattr_setflags(&attributes,
                           POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  posix_spawnattr_setpgroup(&attributes, 0);
  posix_spawnattr_setsigmask(&attributes, &no_signals);
  posix_spawnattr_setsigdefault(&attributes, &all_signals);
}

SpawnSetup::~SpawnSetup() {
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
}

// const_cast only because posix_spawn takes char* const[]; the pointers last only while each
// string in `args` is unchanged.
std::vector<char*> spawn_arguments(const std::vector<std::string>& args) {
  std::vector<char*> out;
  out.reserve(args.size() + 1);
  for (const std::string& arg : args) out.push_back(const_cast<char*>(arg.c_str()));
  out.push_back(nullptr);
  return out;
}

int spawn_with_streams(const std::vector<std::string>& argv, int in, int out, int err, pid_t& pid) {
  SpawnSetup setup;
  posix_spawn_file_actions_adddup2(&setup.actions, in, STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&setup.actions, out, STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&setup.actions, err, STDERR_FILENO);
  // Nothing else of this process (database files, the server's sockets)
  // reaches the child.
  posix_spawn_file_actions_addclosefrom_np(&setup.actions, 3);
  std::vector<char*> args = spawn_arguments(argv);
  return ::posix_spawnp(&pid, args.front(), &setup.actions, &setup.attributes, args.data(),
                        environ);
}

void kill_group_and_reap(pid_t pid) {
  ::kill(-pid, SIGKILL);
  int raw = 0;
  // Repeats only on EINTR; any other failure ends the wait.
  while (::waitpid(pid, &raw, 0) < 0 && errno == EINTR) {
  }
}

std::optional<int> wait_until(pid_t pid, std::chrono::steady_clock::time_point deadline) {
  // The pause doubles 1, 2, 4, 8, 16, 32 ms and then stays at 32, so an early exit is noticed
  // quickly without busy waiting.
  auto pause = std::chrono::milliseconds(1);
  for (;;) {
    int raw = 0;
    pid_t done = ::waitpid(pid, &raw, WNOHANG);
    if (done == pid) return decode_wait_status(raw);
    // A result of 0 means still running; an error other than EINTR, such as ECHILD, reports status
    // 1.
    if (done < 0 && errno != EINTR) return 1;
    if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(pause);
    if (pause < std::chrono::milliseconds(20)) pause *= 2;
  }
}

int decode_wait_status(int raw) {
  if (WIFEXITED(raw)) return WEXITSTATUS(raw);
  // As the shell does: a child killed by SIGKILL (9) gives 137.
  if (WIFSIGNALED(raw)) return 128 + WTERMSIG(raw);
  return 1;
}

bool read_available(int fd, std::string& into, std::size_t keep_at_most) {
  char buffer[65536];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n > 0) {
      // Reading goes on past the cap so that the pipe is drained and the child does not block;
      // with keep_at_most 10, 8 bytes kept and 5 read, only 2 are appended.
      std::size_t room = into.size() < keep_at_most ? keep_at_most - into.size() : 0;
      into.append(buffer, std::min<std::size_t>(room, static_cast<std::size_t>(n)));
      continue;
    }
    // A read of 0 is end of stream; EAGAIN means drained for now, so the descriptor is kept
    // (true).
    if (n == 0) return false;
    if (errno == EINTR) continue;
    return errno == EAGAIN || errno == EWOULDBLOCK;
  }
}

}  // namespace tarvelo::support
