// Running one management command (`tarvelo --manage <command> [options]`): a
// packaged build first gives itself the launcher's child environment, so a
// command run by hand sees the same data home, channel and run mode; the command
// runs inside the safe output streams; an unexpected failure is written with its
// trace to the launcher log.
//
// Exit status: the command's own; 2 for a command refused in the commercial
// channel; 1 after an unexpected failure. Threads: the main thread only (the
// process environment and the standard streams are changed).
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/data_home.h"

namespace tarvelo::launcher {

// Runs the command (the words after `--manage`) and returns its exit status;
// may throw.
using CommandDispatch = std::function<int(const std::vector<std::string>& args)>;

struct ManagementRunOptions {
  // The executable is the program of every child: the command gives itself the
  // children's environment, and the commercial channel refuses dev-only commands.
  bool packaged = false;
  std::optional<std::filesystem::path> channel_marker;  // instead of the packaged candidates
  // A program without a console: both standard streams go to the launcher log.
  // Otherwise a stream is redirected only when it is unusable.
  bool console_less = false;
};

// The environment a packaged command gives itself: the child environment built
// from `current`, keeping the TARVELO_LAUNCHER_PID it received.
core::Environment build_management_environment(core::Environment current,
                                               const ManagementRunOptions& options);

// In the packaged build, merges build_management_environment into the process
// environment; in every build, sets WEB_SETTINGS_MODULE when it is not set.
void prepare_management_environment(const ManagementRunOptions& options);

int run_management_command(const std::vector<std::string>& args, const CommandDispatch& dispatch,
                           const ManagementRunOptions& options);

// The same for this executable. It is always the program of the launcher's
// children, so it always counts as packaged; it runs with a console here, so its
// streams are redirected only when they are unusable.
int run_management_command(const std::vector<std::string>& args, const CommandDispatch& dispatch);

}  // namespace tarvelo::launcher
