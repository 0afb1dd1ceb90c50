// The launcher's fixed values: where the server listens, how long the launcher
// waits for it, the window's size, and the names children and the server share.
#pragma once

#include <chrono>

namespace tarvelo::launcher {

inline constexpr const char* HOST = "127.0.0.1";
inline constexpr const char* LOCAL_ALLOWED_HOSTS = "127.0.0.1,localhost";
inline constexpr int PORT_RANGE_FIRST = 8700;  // tried in ascending order
inline constexpr int PORT_RANGE_LAST = 8799;   // inclusive: 100 ports

inline constexpr std::chrono::seconds SERVER_TIMEOUT_SECONDS{30};    // the whole wait
inline constexpr std::chrono::milliseconds POLL_INTERVAL{250};       // after a failed attempt
inline constexpr std::chrono::seconds REQUEST_TIMEOUT{1};            // each attempt
inline constexpr std::chrono::seconds SHUTDOWN_TIMEOUT_SECONDS{10};  // each wait for the server

inline constexpr const char* WINDOW_TITLE = "Tarvelo";
inline constexpr int WINDOW_WIDTH = 1200;
inline constexpr int WINDOW_HEIGHT = 800;
inline constexpr int WINDOW_MIN_WIDTH = 1024;
inline constexpr int WINDOW_MIN_HEIGHT = 700;

inline constexpr const char* MANAGE_ARG = "--manage";
// The value of WEB_SETTINGS_MODULE: the project's settings.
inline constexpr const char* SETTINGS_MODULE = "invoice_system.settings";

// The secret of this run that tells the launcher's own server from any other
// program on the port: the launcher writes it to the server child's standard
// input (not into its environment, which the user's other processes can
// read) and sets this variable to say so; the server proves it knows it
// (framework/server_proof.h).
inline constexpr const char* SERVER_TOKEN_STDIN_ENV = "TARVELO_SERVER_TOKEN_STDIN";

}  // namespace tarvelo::launcher
