// The seam between the desktop window and the window module: the module
// (tarvelo-window.so, beside the executable) holds everything that needs GTK and
// WebKitGTK, so that only the process that opens a window loads them. The
// executable and the module are built together; this header is their contract.
//
// The module exports one C function, WEB_WINDOW_ENTRY, of type OpenWebWindow.
// No exception crosses the seam: a failure comes back as its kind and message.
#pragma once

#include <functional>
#include <string>

#include "platform/web_window.h"

namespace tarvelo::platform {

// One open window, as the module implements it (see WebWindow for the contract
// of each operation).
class WebWindowBackend {
 public:
  virtual ~WebWindowBackend() = default;
  virtual void run() = 0;
  virtual bool close() = 0;
  virtual bool is_open() const = 0;
  virtual FolderChoice choose_folder() = 0;
  virtual void watch(int fd, std::function<void()> ready) = 0;
  virtual void show_notice(const std::string& title, const std::string& message,
                           const std::string& button_label) = 0;
};

inline constexpr const char* WEB_WINDOW_ENTRY = "tarvelo_open_web_window";

// Builds the window; on failure returns null with `*error_kind` and `*error_message`
// set. The options are copied. The caller owns (and deletes) the answer.
using OpenWebWindow = WebWindowBackend* (*)(const WebWindowOptions& options,
                                            WindowError::Kind* error_kind,
                                            std::string* error_message);

}  // namespace tarvelo::platform
