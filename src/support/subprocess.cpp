// posix_spawn with three streams and one poll loop. Standard input is one end
// of a socket pair rather than a pipe, so that a child that exits without
// reading all of it makes send() fail with EPIPE instead of raising SIGPIPE
// in this process.
#include "support/subprocess.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "support/spawn.h"

namespace tarvelo::support {
namespace {

using Clock = std::chrono::steady_clock;

// Owns one descriptor, closing it on destruction or reset; -1 means none.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { reset(); }
  int get() const { return fd_; }
  bool open() const { return fd_ >= 0; }
  void reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }

 private:
  int fd_ = -1;
};

std::string system_error(const std::string& what, int error) {
  return what + ": " + std::strerror(error);
}

// Errors of fcntl are ignored here.
void set_nonblocking(int fd) { ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK); }

// Kills and reaps the child's group unless the child was reaped normally.
class Child {
 public:
  explicit Child(pid_t pid) : pid_(pid) {}
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  // Any exit from run_captured before the child is reaped, an exception included, still kills and
  // reaps its whole group.
  ~Child() {
    if (pid_ > 0) kill_and_reap();
  }

  void kill_and_reap() {
    kill_group_and_reap(pid_);
    pid_ = -1;
  }

  // The status once the child has ended; nothing when `deadline` passes first.
  std::optional<int> wait_until(Clock::time_point deadline) {
    std::optional<int> status = support::wait_until(pid_, deadline);
    // Once reaped the pid is forgotten, so the destructor never signals a pid that may have been
    // reused.
    if (status) pid_ = -1;
    return status;
  }

 private:
  pid_t pid_;
};

pid_t spawn(const std::vector<std::string>& argv, int in, int out, int err) {
  pid_t pid = -1;
  if (int error = spawn_with_streams(argv, in, out, err, pid); error != 0)
    throw SubprocessError(system_error("cannot start " + argv.front(), error));
  return pid;
}

}  // namespace

CapturedRun run_captured(const CapturedRunSpec& spec) {
  if (spec.argv.empty()) throw SubprocessError("no program to run");
  int pair[2];
  // The close-on-exec flags keep these ends out of other children; dup2 in the child gives streams
  // 0, 1 and 2 without the flag.
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
    throw SubprocessError(system_error("socketpair", errno));
  Fd in_parent(pair[0]), in_child(pair[1]);
  int out_pipe[2];
  if (::pipe2(out_pipe, O_CLOEXEC) != 0) throw SubprocessError(system_error("pipe", errno));
  Fd out_parent(out_pipe[0]), out_child(out_pipe[1]);
  int err_pipe[2];
  if (::pipe2(err_pipe, O_CLOEXEC) != 0) throw SubprocessError(system_error("pipe", errno));
  Fd err_parent(err_pipe[0]), err_child(err_pipe[1]);

  // Taken before the start, so the time the start takes counts against the limit.
  const Clock::time_point deadline = Clock::now() + spec.time_limit;
  Child child(spawn(spec.argv, in_child.get(), out_child.get(), err_child.get()));
  // The parent closes the child's ends at once; otherwise reads of output and errors would never
  // see end of stream.
  in_child.reset();
  out_child.reset();
  err_child.reset();
  set_nonblocking(in_parent.get());
  set_nonblocking(out_parent.get());
  set_nonblocking(err_parent.get());
  ::shutdown(in_parent.get(), SHUT_RD);

  CapturedRun run;
  std::size_t written = 0;
  // With no input the child sees end of stream on its standard input at once.
  if (spec.input.empty()) in_parent.reset();
  // Room for one read past the cap, so that exceeding it is noticed.
  const std::size_t output_keep = spec.max_output_bytes + 1;
  // Ends when all three streams are closed, the deadline passes or output exceeds its cap.
  while (in_parent.open() || out_parent.open() || err_parent.open()) {
    auto remaining = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (remaining.count() <= 0) {
      run.timed_out = true;
      break;
    }
    pollfd fds[3];
    nfds_t count = 0;
    Fd* owners[3];
    for (auto [fd, events] : {std::pair{&in_parent, POLLOUT}, std::pair{&out_parent, POLLIN},
                              std::pair{&err_parent, POLLIN}}) {
      if (!fd->open()) continue;
      fds[count] = {fd->get(), static_cast<short>(events), 0};
      owners[count++] = fd;
    }
    int ready = ::poll(
        fds, count, static_cast<int>(std::min<long long>(remaining.count() + 1, 1000 * 60 * 60)));
    if (ready < 0) {
      if (errno == EINTR) continue;
      throw SubprocessError(system_error("poll", errno));
    }
    for (nfds_t i = 0; i < count; ++i) {
      // revents also reports POLLHUP and POLLERR, which the send or read below then sees as an
      // error or end of stream.
      if (fds[i].revents == 0) continue;
      Fd* fd = owners[i];
      if (fd == &in_parent) {
        // MSG_NOSIGNAL: a child gone before reading everything gives EPIPE here, not SIGPIPE.
        ssize_t n = ::send(fd->get(), spec.input.data() + written, spec.input.size() - written,
                           MSG_NOSIGNAL);
        if (n > 0) written += static_cast<std::size_t>(n);
        // The socket closes once all input is sent, giving the child end of stream, or on a hard
        // error such as EPIPE.
        if ((n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) ||
            written == spec.input.size()) {
          fd->reset();
        }
      } else if (fd == &out_parent) {
        if (!read_available(fd->get(), run.output, output_keep)) fd->reset();
      } else if (!read_available(fd->get(), run.errors, spec.max_error_bytes)) {
        fd->reset();
      }
    }
    // output_keep is one byte over the cap, so more output shows here: with a cap of 100, 101 kept
    // bytes set the flag and are cut back to 100.
    if (run.output.size() > spec.max_output_bytes) {
      run.output_limit_exceeded = true;
      run.output.resize(spec.max_output_bytes);
      break;
    }
  }
  // Closed streams do not prove the child has ended, so its exit is awaited against the same
  // deadline.
  if (!run.timed_out && !run.output_limit_exceeded) {
    run.exit_status = child.wait_until(deadline);
    if (!run.exit_status) run.timed_out = true;
  }
  // A missing status means a timeout or the output cap, and the whole group is then killed and
  // reaped.
  if (!run.exit_status) child.kill_and_reap();
  return run;
}

}  // namespace tarvelo::support
