// Opening the desktop window on the server's start page, with the script bridge,
// and waiting until it is closed.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "core/data_home.h"

namespace tarvelo::launcher {

// The page-script global that carries the bridge operations:
// `window.tarveloDesktop.save_download(name, base64)` and so on, each returning
// a Promise of the operation's answer.
inline constexpr const char* BRIDGE_OBJECT = "tarveloDesktop";

struct WebviewRequest {
  std::string url;     // the start page, "http://127.0.0.1:<port>/"
  std::string origin;  // the only origin shown in the window, "http://127.0.0.1:<port>"
  // This run's secret, which the server proves it knows with each answer to
  // the window (see framework/server_proof.h); empty: any answer is taken.
  std::string server_secret;
  // Readable once the server has stopped (ChildProcess::open_exit_descriptor);
  // the caller's, open while the window runs; -1: not watched.
  int server_exit_fd = -1;
  std::optional<core::Environment> env;  // the bridge's environment (process's when none)
  std::function<void()> on_first_page_loaded;
  // True when a stop signal came before the window listened for them itself:
  // the window then closes at once.
  std::function<bool()> stop_requested;
  // Called when the display goes away under the window; the process ends with
  // status 1 once it returns (see platform::WebWindowOptions).
  std::function<void()> on_display_lost;
  std::filesystem::path window_module;  // empty: the one beside the executable
  // A script for every page of the server (platform::WebWindowOptions::page_script);
  // empty in a real run.
  std::string page_script;
};

// Shows the window titled "Tarvelo" (1200 by 800, at least 1024 by 700) and
// returns once it has been closed. Only pages whose answers carry the server's
// proof are shown and get the bridge; once the server has stopped, the window
// says so in Latvian and offers to close; a page answer without the proof
// while the server runs makes it say (in Latvian) that the page must be
// loaded again, with a "Pārlādēt" button. While the window is open its login
// is kept in a private cookie store in the data home (core::get_window_state_dir),
// so a restart of the web view's network process does not cost it; F5 and
// Ctrl+R load the page again. Attachments the server sends are saved as
// downloads into the user's downloads folder under a name not yet taken (the
// pages' own document buttons save into the documents folder and say where).
// Throws DesktopLauncherError when the window cannot be opened: no display, or
// the window module or the web view component missing (in Latvian, naming what
// could not be loaded).
void open_webview(const WebviewRequest& request);

}  // namespace tarvelo::launcher
