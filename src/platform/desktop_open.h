// Opening a file or a folder the way the desktop does on a double click: the
// Linux form of the shell's default action. The system's opener (xdg-open,
// found on the search path) is started detached with the path as its one
// argument; no shell reads the path.
//
// The opener's answer is its exit status, which may come at once or long
// after (some desktops' openers wait for the application they started): the
// opening is watched until then, and a status other than 0, whenever it
// comes, is a failure.
//
// The caller decides what may be opened (path guards): this layer opens what it
// is given. Errors: DesktopOpenError. Threads: safe from any thread; one
// DesktopOpening is used by one thread.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "platform/child_process.h"

namespace tarvelo::platform {

class DesktopOpenError : public ProcessError {
 public:
  enum class Kind {
    no_application,  // no opener installed, or it knows nothing that opens the path (status 3)
    failed,          // it could not start, or ended with another failing status
  };
  DesktopOpenError(Kind kind, const std::string& message) : ProcessError(message), kind_(kind) {}
  Kind kind() const { return kind_; }

 private:
  Kind kind_;
};

// One start of the opener, until its answer is known. Owns the descriptor it
// hears the answer on; movable, not copyable.
class DesktopOpening {
 public:
  // An opening whose opener has already answered with `status`.
  static DesktopOpening answered(int status);
  // An opening whose answer comes on `status_fd` (see start_watched_detached_process),
  // which it now owns.
  explicit DesktopOpening(int status_fd) : fd_(status_fd) {}
  DesktopOpening(DesktopOpening&& other) noexcept;
  DesktopOpening& operator=(DesktopOpening&& other) noexcept;
  ~DesktopOpening();

  // Readable (or hung up) once the opener has answered; -1 when it already has.
  int descriptor() const { return fd_; }

  // The opener's answer, waited for when it has not come yet (it has once the
  // descriptor is readable): returns when the path was opened, throws
  // DesktopOpenError saying why not.
  void finish();

 private:
  DesktopOpening() = default;
  int fd_ = -1;
  std::optional<int> status_;
};

// Starts the desktop's opener on `path` (absolute). Throws DesktopOpenError
// when there is no opener or it could not start.
DesktopOpening start_desktop_opener(const std::filesystem::path& path);

}  // namespace tarvelo::platform
