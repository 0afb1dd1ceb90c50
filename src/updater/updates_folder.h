// The updates folder and its plain files: where it is, the atomic JSON write
// and read of every state file, the update log, and the time stamps.
//
// The updates folder is the setting UPDATE_STAGING_DIR (in a desktop run
// `updates` in the data home); it is created whenever it is asked for.
//
// Threads: every function may be called from any thread. JSON files are
// replaced by a rename, so a reader sees the old or the new file; log lines
// are appended whole. Errors: std::filesystem errors for files that cannot be
// written; read_json also throws nlohmann's parse error for a file that is not
// JSON.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "updater/json.h"

namespace tarvelo::updater {

inline constexpr const char* MANIFEST_FILE = "manifest.json";
inline constexpr const char* STATUS_FILE = "update_status.json";
inline constexpr const char* PENDING_UPDATE_FILE = "pending_update.json";
inline constexpr const char* HASH_RESULT_FILE = "hash_result.json";
inline constexpr const char* UPDATE_LOG_FILE = "update.log";
inline constexpr const char* OPERATION_LOCK_FILE = "update_operation.lock";
inline constexpr const char* OPERATION_STATE_FILE = "update_operation.json";

// The updates folder, created with its parents.
std::filesystem::path get_updates_dir();
// A file directly in the updates folder.
std::filesystem::path updates_file(std::string_view name);

// Writes `value` (indent 2, non-ASCII kept, no final line break) through a
// temporary file ".<name>.<random>.tmp" beside `path`, forced to disk and
// renamed over it; the folder is created. Returns `path`.
std::filesystem::path write_json(const std::filesystem::path& path, const Json& value);

// The value in `path` (UTF-8, an optional byte-order mark). Throws
// std::filesystem::filesystem_error when it cannot be read (ENOENT when
// missing) and nlohmann::json::parse_error when it is not JSON.
Json read_json(const std::filesystem::path& path);
// As read_json, but no value for a missing file.
std::optional<Json> read_json_if_exists(const std::filesystem::path& path);

// Appends "<UTC time> <message>\n" to update.log.
void append_update_log(std::string_view message);

// ISO 8601 with offset, six-digit fraction when it is not zero:
// "2024-05-01T09:30:00.250000+00:00" (UTC).
std::string iso_utc(std::chrono::system_clock::time_point when);
std::string utc_now_iso();
// Reads an ISO 8601 date-time with an offset ("Z", "+02:00"); no value for
// anything else, and for a time outside the system clock's range.
std::optional<std::chrono::system_clock::time_point> parse_iso_with_offset(std::string_view text);

// Made absolute with `~` expanded and links resolved where possible.
std::filesystem::path resolve_path(const std::filesystem::path& path);
// True when `path` equals `folder` or lies below it (both resolved).
bool is_inside(const std::filesystem::path& path, const std::filesystem::path& folder);

}  // namespace tarvelo::updater
