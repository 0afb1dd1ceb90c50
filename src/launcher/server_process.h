// The launcher's two children: the migrations child, run to its end, and the
// server child, started and later stopped with everything it started. Both are
// the program with `--manage`, run in the application folder, with their output
// appended to the launcher log. Both are sent SIGTERM when the launcher ends,
// whatever way it ends.
//
// Errors: DesktopLauncherError for a failed migration; platform::ProcessError
// when a child cannot be started; std::filesystem errors from the data home.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/data_home.h"
#include "launcher/constants.h"
#include "launcher/server_environment.h"
#include "platform/child_process.h"

namespace tarvelo::launcher {

struct ManagementProgram {
  // The words that start a management command: the executable and "--manage".
  std::vector<std::string> prefix;
  // The children's working folder: the application folder.
  std::filesystem::path working_dir;
};

// Writes "Running desktop database migrations.", runs `migrate --noinput` with
// `env` and waits for it. Non-zero status: DesktopLauncherError "Desktop
// database migrations failed. See log: <log>". Else writes "Desktop database
// migrations completed.".
void run_desktop_migrations(const ManagementProgram& program, const core::Environment& env,
                            const std::filesystem::path& log);

// Builds the child environment from `launcher_env`, runs the migrations, writes
// "Starting Web desktop server on 127.0.0.1:<port>." and starts `runserver
// 127.0.0.1:<port> --noreload` with that environment, the server token on its
// standard input, without waiting for it.
platform::ChildProcess start_local_server(const ManagementProgram& program,
                                          const core::Environment& launcher_env, int port,
                                          const std::string& server_token,
                                          const ServerEnvironmentOptions& env_options = {});

// Asks the server's process group to end, waits up to `timeout`, then forces it
// and waits up to `timeout` again. Its exit status, or nothing when it would not
// end.
std::optional<int> shutdown_server(platform::ChildProcess& server,
                                   std::chrono::milliseconds timeout = SHUTDOWN_TIMEOUT_SECONDS);

}  // namespace tarvelo::launcher
