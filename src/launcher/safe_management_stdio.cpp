// Redirecting a management command's standard streams to the launcher log.
#include "launcher/safe_management_stdio.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <iostream>

#include "launcher/launcher_log.h"

namespace tarvelo::launcher {
namespace {

// A descriptor at 3 or above, so that reopening never lands on a closed 1 or 2.
int open_high(const char* path, int flags) {
  // If open returns 0, 1 or 2 (a standard descriptor was closed), the descriptor is duplicated to
  // 3 or above and the low one is closed. A failed duplicate returns -1.
  int fd = ::open(path, flags | O_CLOEXEC, 0644);
  if (fd < 0 || fd > 2) return fd;
  int high = fcntl(fd, F_DUPFD_CLOEXEC, 3);
  ::close(fd);
  return high;
}

}  // namespace

bool stream_is_usable_for_management_command(int fd) {
  // A stream is usable only when its descriptor is open for writing and a zero-timeout poll
  // reports no error, hang-up or invalid descriptor. An example of a failure is a pipe whose
  // reader has gone.
  int flags = fcntl(fd, F_GETFL);
  if (flags < 0) return false;
  if ((flags & O_ACCMODE) == O_RDONLY) return false;
  pollfd probe{fd, POLLOUT, 0};
  if (::poll(&probe, 1, 0) < 0) return false;
  return (probe.revents & (POLLERR | POLLHUP | POLLNVAL)) == 0;
}

SafeManagementStdio::SafeManagementStdio(bool packaged, const std::filesystem::path& log) {
  // When the first argument is true, both streams are always redirected; otherwise only an
  // unusable one is. Nothing changes when neither needs it.
  bool redirect_out = packaged || !stream_is_usable_for_management_command(STDOUT_FILENO);
  bool redirect_err = packaged || !stream_is_usable_for_management_command(STDERR_FILENO);
  if (!redirect_out && !redirect_err) return;

  // Both the C++ and the C buffers are flushed before dup2, so text already written still reaches
  // the old destination.
  std::cout.flush();
  std::cerr.flush();
  std::fflush(stdout);
  std::fflush(stderr);
  std::error_code ignored;
  std::filesystem::create_directories(log.parent_path(), ignored);
  log_fd_ = open_high(log.c_str(), O_WRONLY | O_APPEND | O_CREAT);
  log_open_ = log_fd_ >= 0;
  if (log_open_) {
    std::string line = launcher_log_line("Redirecting packaged management command stdio.",
                                         std::chrono::system_clock::now());
    if (::write(log_fd_, line.data(), line.size()) < 0) {
      // Nothing to do: the output streams stay safe even when the log fails.
    }
  } else {
    // Without a log, /dev/null takes its place, so dup2 still replaces the unusable descriptor.
    log_fd_ = open_high("/dev/null", O_WRONLY);
  }
  if (redirect_out) redirect(out_, STDOUT_FILENO);
  if (redirect_err) redirect(err_, STDERR_FILENO);
  // Swapping rdbuf makes std::cout, std::cerr and std::clog write through the SafeManagementStream
  // objects. cerr and clog share the error stream.
  if (out_.active) previous_cout_ = std::cout.rdbuf(out_.stream.get());
  if (err_.active) {
    previous_cerr_ = std::cerr.rdbuf(err_.stream.get());
    previous_clog_ = std::clog.rdbuf(err_.stream.get());
  }
}

void SafeManagementStdio::redirect(Redirect& redirect, int fd) {
  // The original descriptor is kept at 3 or above for restore. If it was already closed, saved_fd
  // is -1 and restore closes fd instead.
  redirect.saved_fd = fcntl(fd, F_DUPFD_CLOEXEC, 3);
  if (log_fd_ >= 0) dup2(log_fd_, fd);
  // Without a log the text is kept in memory and lost: the command still runs.
  redirect.stream = std::make_unique<SafeManagementStream>(log_open_ ? fd : -1);
  redirect.active = true;
}

void SafeManagementStdio::restore(Redirect& redirect, int fd) {
  if (!redirect.active) return;
  if (redirect.saved_fd >= 0) {
    dup2(redirect.saved_fd, fd);
    ::close(redirect.saved_fd);
  } else {
    ::close(fd);
  }
  redirect.active = false;
}

SafeManagementStdio::~SafeManagementStdio() {
  if (!out_.active && !err_.active) return;
  std::fflush(stdout);
  std::fflush(stderr);
  // The old rdbufs are put back before the descriptors are restored, and the log descriptor is
  // closed last.
  if (previous_cout_) std::cout.rdbuf(previous_cout_);
  if (previous_cerr_) std::cerr.rdbuf(previous_cerr_);
  if (previous_clog_) std::clog.rdbuf(previous_clog_);
  restore(out_, STDOUT_FILENO);
  restore(err_, STDERR_FILENO);
  if (log_fd_ >= 0) ::close(log_fd_);
}

}  // namespace tarvelo::launcher
