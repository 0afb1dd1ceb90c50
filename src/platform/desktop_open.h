// Opening a file or a folder the way the desktop does on a double click: the
// Linux form of the shell's default action. The system's opener (xdg-open,
// found on the search path) is started detached with the path as its one
// argument; no shell reads the path.
//
// The opener's answer is waited for a moment (OPENER_ANSWER_WAIT): a status
// other than 0 by then is a failure. One still running after that has started
// the application (some desktops' openers wait for it) and counts as opened.
//
// The caller decides what may be opened (path guards): this layer opens what it
// is given. Errors: DesktopOpenError. Threads: safe from any thread; the
// caller's thread waits for the opener's answer.
#pragma once

#include <chrono>
#include <filesystem>

#include "platform/child_process.h"

namespace tarvelo::platform {

inline constexpr std::chrono::milliseconds OPENER_ANSWER_WAIT{2000};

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

// Starts the desktop's opener on `path` (absolute) and returns once it has
// answered or is still running after OPENER_ANSWER_WAIT.
void open_with_desktop(const std::filesystem::path& path);

}  // namespace tarvelo::platform
