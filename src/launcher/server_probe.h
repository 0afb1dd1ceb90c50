// Waiting for the launcher's own server: the root page is requested until an
// answer with a success status arrives that proves it knows this run's secret
// (see framework/server_proof.h), so another program listening on the port is
// never taken for the server.
//
// Threads: no shared state.
#pragma once

#include <chrono>
#include <functional>
#include <string>

#include "launcher/constants.h"

namespace tarvelo::launcher {

struct ProbeAnswer {
  bool ok = false;
  std::string error;  // why the attempt failed
};

// One GET of `url`, following redirects that stay on the same origin, within
// `timeout`, with a fresh challenge. Ok for a final 2xx answer that carries the
// proof of the secret `token` for that challenge (any answer when `token` is
// empty). Never throws.
ProbeAnswer probe_server(const std::string& url, const std::string& token,
                         std::chrono::milliseconds timeout = REQUEST_TIMEOUT);

struct ServerWait {
  std::chrono::milliseconds limit = SERVER_TIMEOUT_SECONDS;  // on a monotonic clock
  std::chrono::milliseconds interval = POLL_INTERVAL;        // pause after a failed attempt
  std::chrono::milliseconds request_timeout = REQUEST_TIMEOUT;
  // Asked after each failed attempt; true ends the wait with DesktopLauncherError
  // "Desktop launcher interrupted while waiting for the web server.".
  std::function<bool()> stop_requested;
};

// Returns once the server answered. Until the server's port accepts
// connections (looked at every few milliseconds) no request is made, so a
// server that starts in 50 ms is not waited for a whole poll interval. When
// time is up: DesktopLauncherError "Web
// server did not become available at <url> within <limit> seconds." followed by
// " Last error: <error>" when an attempt failed with an error.
void wait_for_server(const std::string& url, const std::string& token, const ServerWait& wait = {});

}  // namespace tarvelo::launcher
