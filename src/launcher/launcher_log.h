// The launcher log `logs/launcher.log` of the data home: the launcher's own
// lines ("YYYY-MM-DD HH:MM:SS message", local time) among the raw output of its
// children, which append to the same file.
//
// Errors: std::filesystem::filesystem_error when the folder cannot be created or
// the file cannot be written. Threads: any; a line is appended in one write.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/data_home.h"

namespace tarvelo::launcher {

// `logs/launcher.log` under the data home of `env` (the process environment
// when none is given).
std::filesystem::path get_launcher_log_path(const core::Environment* env = nullptr);

// "2024-03-05 14:07:09 message\n" with `when` in local time.
std::string launcher_log_line(std::string_view message, std::chrono::system_clock::time_point when);

// Appends the line for `message` now, creating the folder when missing.
void write_launcher_log(std::string_view message, const core::Environment* env = nullptr);
void append_launcher_log(const std::filesystem::path& log, std::string_view text);

}  // namespace tarvelo::launcher
