// An exclusive lock on a whole file that is never waited for: the Linux form
// (flock) of the cross-process lock that keeps two processes from running the
// same operation at once. The lock belongs to the open file, so it dies with
// the process that holds it; two FileLock objects on one path exclude each
// other even inside one process.
//
// Ownership: a FileLock owns its descriptor; movable, not copyable. The
// destructor releases the lock and closes the file, ignoring failures.
// Threads: one FileLock is used from one thread at a time.
// Errors: std::system_error (generic category) with the failing call's errno.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>

namespace tarvelo::platform {

class FileLock {
 public:
  // Opens `path` for appending, creating it when missing. Throws.
  explicit FileLock(const std::filesystem::path& path);
  FileLock(FileLock&& other) noexcept;
  FileLock& operator=(FileLock&& other) noexcept;
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  ~FileLock();

  // The file's current size. Throws.
  std::uintmax_t size() const;
  // Appends `bytes` and forces them to disk. Throws.
  void append(std::string_view bytes);

  // Takes the exclusive lock without waiting: false when another holder has
  // it. Throws for any other failure.
  bool try_lock();
  // Lets the lock go (no-op when not held). Throws when that fails.
  void unlock();
  bool locked() const { return locked_; }
  // Closes the file (and with it any lock). Throws when that fails.
  void close();

 private:
  int fd_ = -1;
  bool locked_ = false;
};

}  // namespace tarvelo::platform
