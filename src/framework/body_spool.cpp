// Request bodies in memory or, past the threshold, in an unlinked temporary file.
#include "framework/body_spool.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <utility>

namespace tarvelo::framework {
namespace {

[[noreturn]] void fail(const char* what) {
  throw std::system_error(errno, std::generic_category(), what);
}

std::string temporary_folder() {
  const char* dir = std::getenv("TMPDIR");
  // An empty TMPDIR is treated like an unset one.
  return dir && *dir ? dir : "/tmp";
}

// A file nobody else can open: O_TMPFILE where the file system has it, else a
// named file removed right away.
int open_unlinked_file() {
  const std::string dir = temporary_folder();
  // Opening the directory with O_TMPFILE gives a file with no name. Where that fails, the code
  // falls back to mkostemp and an immediate unlink.
  int fd = ::open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0) return fd;
  std::string name = dir + "/tarvelo-body-XXXXXX";
  fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) fail("cannot create a temporary file for a request body");
  ::unlink(name.c_str());
  return fd;
}

void write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    // A write of zero bytes is treated as a failure, so the loop cannot spin without progress.
    if (n <= 0) fail("cannot write a request body to its temporary file");
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

}  // namespace

BodySpool::~BodySpool() { close_file(); }

// `other` is left with fd -1 and size 0, so its destructor closes nothing.
BodySpool::BodySpool(BodySpool&& other) noexcept
    : threshold_(other.threshold_),
      memory_(std::move(other.memory_)),
      fd_(std::exchange(other.fd_, -1)),
      size_(std::exchange(other.size_, 0)) {}

BodySpool& BodySpool::operator=(BodySpool&& other) noexcept {
  if (this != &other) {
    close_file();
    threshold_ = other.threshold_;
    memory_ = std::move(other.memory_);
    fd_ = std::exchange(other.fd_, -1);
    size_ = std::exchange(other.size_, 0);
  }
  return *this;
}

void BodySpool::close_file() noexcept {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

void BodySpool::append(std::string_view bytes) {
  if (bytes.empty()) return;
  // The spill happens once, when the new total would exceed the threshold. With the default
  // 1,048,576, 1,000,000 bytes held and 100,000 appended, the total of 1,100,000 is over the
  // threshold, so the file is opened and the held bytes are written first. Swapping with an empty
  // string releases the memory, which clear would keep.
  if (fd_ < 0 && memory_.size() + bytes.size() > threshold_) {
    fd_ = open_unlinked_file();
    write_all(fd_, memory_);
    std::string().swap(memory_);
  }
  if (fd_ < 0)
    memory_.append(bytes);
  else
    write_all(fd_, bytes);
  size_ += bytes.size();
}

void BodySpool::read(std::uint64_t offset, char* dst, std::size_t n) const {
  if (fd_ < 0) {
    // No bounds check; the caller keeps offset + n within size().
    std::memcpy(dst, memory_.data() + offset, n);
    return;
  }
  while (n > 0) {
    ssize_t got = ::pread(fd_, dst, n, static_cast<off_t>(offset));
    if (got < 0 && errno == EINTR) continue;
    // A return of 0 means end of file before n bytes and is treated as a failure.
    if (got <= 0) fail("cannot read a request body from its temporary file");
    dst += got;
    offset += static_cast<std::uint64_t>(got);
    n -= static_cast<std::size_t>(got);
  }
}

std::string BodySpool::take() {
  std::string out;
  if (fd_ < 0) {
    out = std::move(memory_);
    memory_.clear();
  } else {
    out.resize(static_cast<std::size_t>(size_));
    read(0, out.data(), out.size());
    close_file();
  }
  // Afterwards fd_ is -1 and memory_ is empty, so later appends start again in memory.
  size_ = 0;
  return out;
}

}  // namespace tarvelo::framework
