// The desktop launcher: prepares the data home, picks the port, runs the
// migrations child, starts the server child, waits for it, shows the window,
// and stops the server when the window closes (or anything fails on the way).
//
// Exit status: 0 after a normal close; 1 after a failure, whose message goes to
// the error stream. Once the server child has started it is always stopped and
// "Web desktop server stopped." is written to the launcher log, also when the
// display goes away under the window (the process then ends with status 1).
// Should the launcher end in a way that runs none of this (a kill), its
// children are sent SIGTERM.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <optional>

#include "core/data_home.h"
#include "launcher/constants.h"
#include "launcher/free_port.h"
#include "launcher/server_process.h"
#include "launcher/webview.h"

namespace tarvelo::launcher {

struct LauncherOptions {
  // The launcher's own environment. With `export_environment`, the data-home
  // step is also applied to the process environment (the real run), so the
  // window's bridge sees the data home.
  core::Environment environment;
  bool export_environment = false;

  ManagementProgram program;  // the executable with "--manage", in the application folder
  PortRange ports;
  std::optional<std::filesystem::path> channel_marker;  // instead of the packaged candidates

  std::chrono::milliseconds server_timeout = SERVER_TIMEOUT_SECONDS;
  std::chrono::milliseconds poll_interval = POLL_INTERVAL;
  std::chrono::milliseconds request_timeout = REQUEST_TIMEOUT;
  std::chrono::milliseconds shutdown_timeout = SHUTDOWN_TIMEOUT_SECONDS;

  // Shows the site and returns once the window has closed; open_webview unless
  // replaced. May throw DesktopLauncherError.
  std::function<void(const WebviewRequest&)> open_window;
  // Passed on to the window: called when the first page has loaded.
  std::function<void()> on_first_page_loaded;
  // The window module; empty: the one beside the executable.
  std::filesystem::path window_module;

  std::ostream* error_stream = nullptr;  // standard error when none
};

// The options of a real run: the process environment (exported), this
// executable with "--manage" in the application folder, the desktop window.
LauncherOptions default_launcher_options();

int run_launcher(LauncherOptions options);

// The entry of the executable when its first argument is not `--manage` (the
// arguments are not used). Stops the launcher's wait on SIGINT, SIGTERM or
// SIGHUP, and closes the window on them, so the server is always stopped.
int run_launcher(int argc, char** argv);

}  // namespace tarvelo::launcher
