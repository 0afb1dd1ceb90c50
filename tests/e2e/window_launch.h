// The launcher as the window tests start it: the real executable and window
// module over a data home of the test's, on one free port, with a page
// script that drives the window. Included only by the tests that define
// TARVELO_WINDOW_MODULE (tests/e2e/launcher.cmake).
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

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

// Stores `documents` (made here) as the documents folder of the data home
// `data`, as the first run would.
inline void store_documents_folder(const std::filesystem::path& data,
                                   const std::filesystem::path& documents) {
  std::filesystem::create_directories(documents);
  std::filesystem::create_directories(data / "config");
  std::ofstream(data / "config" / "document_storage.json")
      << nlohmann::json({{"documents_folder", documents.string()}}).dump();
}

// This process's environment for a window on `display` with <home> as the
// user's home, and `opener` (a shell script's lines) standing in for the
// desktop's opener: <home>/bin/xdg-open, first on PATH.
inline void use_window_environment(const std::filesystem::path& home, const std::string& display,
                                   const std::string& opener) {
  namespace fs = std::filesystem;
  const fs::path bin = home / "bin";
  fs::create_directories(bin);
  std::ofstream(bin / "xdg-open") << "#!/bin/sh\n" << opener;
  fs::permissions(bin / "xdg-open", fs::perms::owner_all);
  const std::string path = bin.string() + ":/usr/bin:/bin";
  setenv("PATH", path.c_str(), 1);
  setenv("DISPLAY", display.c_str(), 1);
  setenv("HOME", home.c_str(), 1);
  setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", 1);
  setenv("NO_AT_BRIDGE", "1", 1);
}

}  // namespace tarvelo::e2e
