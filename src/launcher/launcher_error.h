// The error that stops the launcher in an orderly way: its message goes to
// standard error and the launcher exits with status 1.
#pragma once

#include <stdexcept>

namespace tarvelo::launcher {

class DesktopLauncherError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace tarvelo::launcher
