// The launcher as the window tests start it: the real executable and window
// module over a data home of the test's, on one free port, with a page
// script that drives the window. Included only by the tests that define
// TARVELO_WINDOW_MODULE (tests/e2e/launcher.cmake).
#pragma once

#include <filesystem>
#include <string>

#include "core/data_home.h"
#include "e2e/server_process.h"
#include "launcher/launcher.h"
#include "launcher/webview.h"

namespace tarvelo::e2e {

// Options for a window over `data`, with no channel marker (`home` holds
// the absent one) and `driver` run in every page; the caller sets what else
// it needs (environment, error stream) before it launches.
inline launcher::LauncherOptions window_launch_options(const std::filesystem::path& data,
                                                       const std::filesystem::path& home,
                                                       const std::string& driver) {
  launcher::LauncherOptions options;
  options.environment = core::process_environment();
  options.environment["TARVELO_DATA_HOME"] = data.string();
  options.environment["LOG_LEVEL"] = "WARNING";
  options.environment.erase("ADMIN_ACCESS_CODE");
  options.program.prefix = {std::string(TARVELO_TEST_BUILD_DIR) + "/tarvelo", "--manage"};
  options.program.working_dir = std::filesystem::path(TARVELO_TEST_SOURCE_DIR) / "app";
  const int port = testing::free_loopback_port();
  options.ports = {port, port};
  options.channel_marker = home / "no-marker.json";
  options.window_module = TARVELO_WINDOW_MODULE;
  options.open_window = [driver](const launcher::WebviewRequest& request) {
    launcher::WebviewRequest driven = request;
    driven.page_script = driver;
    launcher::open_webview(driven);
  };
  return options;
}

}  // namespace tarvelo::e2e
