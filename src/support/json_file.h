// Small JSON settings files and atomic file replacement.
//
// Settings files are UTF-8 JSON objects, indent 2, non-ASCII kept as is, key
// order preserved (ordered_json). Reading never fails: a missing, unreadable,
// malformed or non-object file reads as an empty object. Writing replaces the
// file atomically: a temporary file in the same folder is written, flushed to
// disk and renamed over the target, so readers see the old or the new file,
// never a half-written one.
//
// Errors: writers throw std::filesystem::filesystem_error (the temporary file
// is removed first); dump_json throws nlohmann's type_error for invalid UTF-8.
// Thread safety: no shared state; concurrent writers of one path leave the
// file of the last rename.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace tarvelo::support {

// The object in `path`, or an empty object. A UTF-8 byte-order mark is skipped.
nlohmann::ordered_json read_json_object(const std::filesystem::path& path);
// Any JSON value in `path`; no value for a missing, unreadable or malformed file.
std::optional<nlohmann::ordered_json> read_json_value(const std::filesystem::path& path);

// Indent 2, non-ASCII kept, no trailing newline.
std::string dump_json(const nlohmann::ordered_json& value);

// dump_json(value) (plus "\n" when asked) written atomically to `path`.
void write_json_file(const std::filesystem::path& path, const nlohmann::ordered_json& value,
                     bool trailing_newline = false);

// Writes all of `bytes` to the open descriptor `fd`, retrying after signals;
// false when a write fails (errno tells why).
bool write_all(int fd, std::string_view bytes);

// The whole file, or no value when it is missing or unreadable.
std::optional<std::string> read_file_bytes(const std::filesystem::path& path);

// Writes `bytes` to `path` atomically. The temporary file is created with
// `perms` from the start (then set exactly, whatever the umask), so a 0600
// file is never readable by others, not even while it is being written. The
// folder must exist.
void write_file_atomic(const std::filesystem::path& path, std::string_view bytes,
                       std::filesystem::perms perms = std::filesystem::perms::owner_read |
                                                      std::filesystem::perms::owner_write |
                                                      std::filesystem::perms::group_read |
                                                      std::filesystem::perms::others_read);

}  // namespace tarvelo::support
