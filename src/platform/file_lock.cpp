// The whole-file lock over flock(2).
#include "platform/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <utility>

namespace tarvelo::platform {
namespace {

[[noreturn]] void fail(const char* what) {
  throw std::system_error(errno, std::generic_category(), what);
}

}  // namespace

FileLock::FileLock(const std::filesystem::path& path) {
  // O_APPEND makes every append() land at the end of the file. Write access is enough for flock.
  fd_ = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd_ < 0) fail("cannot open lock file");
}

FileLock::FileLock(FileLock&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), locked_(std::exchange(other.locked_, false)) {}

FileLock& FileLock::operator=(FileLock&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    locked_ = std::exchange(other.locked_, false);
  }
  return *this;
}

FileLock::~FileLock() {
  if (fd_ >= 0) ::close(fd_);
}

std::uintmax_t FileLock::size() const {
  struct stat info {};
  // fstat reads the open file itself, without looking the path up again.
  if (::fstat(fd_, &info) != 0) fail("cannot read lock file size");
  return static_cast<std::uintmax_t>(info.st_size);
}

void FileLock::append(std::string_view bytes) {
  // A short write removes only the bytes written from the front and loops until nothing is left.
  while (!bytes.empty()) {
    ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      fail("cannot write lock file");
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  // Flushing happens once, after every byte is written. If it fails, the bytes may already be in
  // the file.
  if (::fsync(fd_) != 0) fail("cannot flush lock file");
}

bool FileLock::try_lock() {
  // A lock already held answers true without calling flock again.
  if (locked_) return true;
  // LOCK_NB makes a lock held elsewhere fail at once with EWOULDBLOCK instead of blocking.
  while (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    if (errno == EWOULDBLOCK) return false;
    fail("cannot lock file");
  }
  locked_ = true;
  return true;
}

void FileLock::unlock() {
  if (!locked_) return;
  // The flag is cleared before flock, so even a throwing unlock leaves locked() false.
  locked_ = false;
  if (::flock(fd_, LOCK_UN) != 0) fail("cannot unlock file");
}

void FileLock::close() {
  if (fd_ < 0) return;
  // fd_ becomes -1 before close runs, so after a failed close the destructor does not close the
  // descriptor again.
  int fd = std::exchange(fd_, -1);
  locked_ = false;
  if (::close(fd) != 0) fail("cannot close lock file");
}

}  // namespace tarvelo::platform
