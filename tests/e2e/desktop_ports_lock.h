// The desktop launcher and `make run` take the first free port from 8700, and
// two of them started at the same moment (the tests of several checkouts on one
// machine) can both choose a port before either listens on it. A test that
// starts one holds this machine-wide lock while its server runs; the kernel
// drops it when the test process ends, however it ends.
#pragma once

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace tarvelo::e2e {

class DesktopPortsLock {
 public:
  // Blocks until no other test holds the lock. Children do not inherit it.
  DesktopPortsLock() : fd_(::open(kPath, O_RDWR | O_CREAT | O_CLOEXEC, 0666)) {
    if (fd_ >= 0) ::flock(fd_, LOCK_EX);
  }
  ~DesktopPortsLock() {
    if (fd_ >= 0) ::close(fd_);
  }
  DesktopPortsLock(const DesktopPortsLock&) = delete;
  DesktopPortsLock& operator=(const DesktopPortsLock&) = delete;

 private:
  static constexpr const char* kPath = "/tmp/tarvelo-desktop-ports.lock";
  int fd_;
};

}  // namespace tarvelo::e2e
