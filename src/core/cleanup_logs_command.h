// The management command `cleanup_logs [--confirm] [--days N]`: lists, and
// with --confirm deletes, the rotated files of the active logs (errors.log.1,
// web.log.12) older than N days (default 14). Active logs and every other file
// stay; crash dumps and similar runtime files are listed for a manual look.
// A file that cannot be deleted is listed as skipped, never fatal.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "framework/commands.h"

namespace tarvelo::core {

// Whether `name` is `active` followed by a point and digit groups separated by points.
bool is_rotated_log_name(const std::string& name, const std::string& active);

framework::Command cleanup_logs_command();

}  // namespace tarvelo::core
