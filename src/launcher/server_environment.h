// The environment of the launcher's children (and of a packaged management
// command, which builds the same one for itself): the data home, the settings
// selection, the build channel and its run mode values, the allowed hosts of the
// commercial channel, and the launcher's process id.
//
// Errors: the data-home step's std::filesystem errors. Threads: no shared state.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "core/data_home.h"

namespace tarvelo::launcher {

// The launcher's channel: the packaged marker's value, normalised, when it is not
// empty; else APP_BUILD_CHANNEL, normalised, when set and not empty; else none.
// (Marker first, unlike the server's own rule; "none" is not "commercial".)
// `marker` names the marker file to read; without it the packaged candidates.
std::optional<std::string> resolve_launcher_build_channel(
    const core::Environment* env = nullptr,
    const std::optional<std::filesystem::path>& marker = {});

// Sets APP_ENV, APP_MODE, APP_BUILD, WEB_DEBUG and LOCAL_DESKTOP_STATIC_SERVE for
// `channel` (commercial, or dev / none).
void apply_launcher_runtime_environment(core::Environment& env,
                                        const std::optional<std::string>& channel);

struct ServerEnvironmentOptions {
  // Marker file to read instead of the packaged candidates.
  std::optional<std::filesystem::path> channel_marker;
  // A packaged management command keeps the TARVELO_LAUNCHER_PID it received
  // (setting its own only when absent); the launcher always sets its own.
  bool keep_launcher_pid = false;
};

// The child environment made from a copy of `base`; values set here replace
// those `base` had. Creates the data home's folders and metadata files.
core::Environment build_server_environment(core::Environment base,
                                           const ServerEnvironmentOptions& options = {});

}  // namespace tarvelo::launcher
