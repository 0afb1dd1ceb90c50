// The launcher's steps in order.
#include "launcher/launcher.h"

#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <iostream>

#include "core/app_paths.h"
#include "launcher/launcher_error.h"
#include "launcher/launcher_log.h"
#include "launcher/server_probe.h"
#include "support/crypto.h"

namespace tarvelo::launcher {
namespace {

// Set by the signal handler and polled through the stop_requested callbacks. It is atomic so that
// a write made inside the handler is seen by the wait loop and the window.
std::atomic<bool> stop_signal_received{false};

void on_stop_signal(int) { stop_signal_received = true; }

// The same handler serves SIGINT, SIGTERM and SIGHUP. The three-argument run_launcher calls this
// again after the window returns, because the window installs handlers of its own.
void install_stop_handlers() {
  struct sigaction action {};
  action.sa_handler = on_stop_signal;
  sigemptyset(&action.sa_mask);
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) sigaction(signal_number, &action, nullptr);
}

// Runs right after the server wait. A signal that came during the wait then ends the run with
// status 1 instead of opening the window.
void check_not_interrupted() {
  if (stop_signal_received) throw DesktopLauncherError("Desktop launcher interrupted.");
}

// Fills options.environment with the desktop runtime settings. Only with export_environment are
// the two variables copied into the process environment, overwriting any values already there.
void apply_data_home(LauncherOptions& options) {
  core::configure_desktop_runtime_environment(options.environment);
  if (options.export_environment) {
    for (const char* name : {"TARVELO_DESKTOP_RUNTIME", "TARVELO_DATA_HOME"}) {
      setenv(name, options.environment.at(name).c_str(), 1);
    }
  }
}

}  // namespace

LauncherOptions default_launcher_options() {
  LauncherOptions options;
  options.environment = core::process_environment();
  options.export_environment = true;
  options.program.prefix = {core::executable_path().string(), MANAGE_ARG};
  options.program.working_dir = core::application_dir();
  return options;
}

int run_launcher(LauncherOptions options) {
  // A caller may capture the messages through error_stream; when it is null they go to std::cerr.
  std::ostream& err = options.error_stream ? *options.error_stream : std::cerr;
  std::optional<platform::ChildProcess> server;
  // Stops the server child and says so in the log, once; false when the log
  // could not be written.
  auto stop_server = [&]() -> bool {
    // After the first stop the optional is empty, so a later call returns true at once. This lets
    // on_display_lost and the final call both call it while the server is stopped only once.
    if (!server) return true;
    shutdown_server(*server, options.shutdown_timeout);
    server.reset();
    // The server is already stopped and reset here, so a log failure only costs the exit status.
    try {
      write_launcher_log("Web desktop server stopped.", &options.environment);
      return true;
    } catch (const std::exception& error) {
      err << error.what() << std::endl;
      return false;
    }
  };
  int status = 0;
  try {
    apply_data_home(options);
    const int port = find_free_port(options.ports);
    const std::string origin = "http://" + std::string(HOST) + ":" + std::to_string(port);
    const std::string url = origin + "/";
    // Thirty-two random bytes give a 64-character hex token. The same token goes to the server
    // child, to the readiness wait and to the window as server_secret.
    const std::string token = support::hex_encode(support::random_bytes(32));

    ServerEnvironmentOptions env_options;
    env_options.channel_marker = options.channel_marker;
    // The child is kept in an optional so that the stop_server call after the catch still stops it
    // if a later step throws. If start_local_server itself throws, the optional stays empty and
    // nothing is stopped.
    server.emplace(
        start_local_server(options.program, options.environment, port, token, env_options));

    ServerWait wait;
    wait.limit = options.server_timeout;
    wait.interval = options.poll_interval;
    wait.request_timeout = options.request_timeout;
    wait.stop_requested = [] { return stop_signal_received.load(); };
    wait_for_server(url, token, wait);
    check_not_interrupted();

    WebviewRequest request;
    request.url = url;
    request.origin = origin;
    request.server_secret = token;
    // Watched by the window, which then says the server stopped.
    struct ExitWatch {
      // A negative descriptor means there is nothing to close. The destructor closes the
      // descriptor once the window has returned or thrown.
      int fd;
      ~ExitWatch() {
        if (fd >= 0) close(fd);
      }
    } exit_watch{server->open_exit_descriptor()};
    request.server_exit_fd = exit_watch.fd;
    // When the environment was not exported, the process environment lacks the data-home
    // variables, so the window gets them explicitly.
    if (!options.export_environment) request.env = options.environment;
    request.on_first_page_loaded = options.on_first_page_loaded;
    request.stop_requested = [] { return stop_signal_received.load(); };
    request.window_module = options.window_module;
    // The process ends right after this (status 1): the shutdown happens here.
    request.on_display_lost = [&] {
      err << "The desktop window lost its display." << std::endl;
      stop_server();
    };
    if (options.open_window) {
      options.open_window(request);
    } else {
      open_webview(request);
    }
  } catch (const std::exception& error) {
    err << error.what() << std::endl;
    status = 1;
  }
  // This runs after success and after failure alike. A log write that fails here turns an
  // otherwise clean run into status 1.
  if (!stop_server()) status = 1;
  return status;
}

int run_launcher(int, char**) {
  install_stop_handlers();
  LauncherOptions options = default_launcher_options();
  // The window replaces the handlers with its own (which close it); put ours back
  // for the shutdown that follows.
  options.open_window = [](const WebviewRequest& request) {
    open_webview(request);
    install_stop_handlers();
  };
  return run_launcher(std::move(options));
}

}  // namespace tarvelo::launcher
