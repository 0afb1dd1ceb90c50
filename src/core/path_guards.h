// The path guards: every stored, archived or requested path passes one of these
// before it touches the disk. Refusals are UnsafeFilePathError with a fixed English
// message; pages answer one that escapes with status 400.
//
// All functions are pure apart from resolving links on the disk; thread-safe.
#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "framework/errors.h"

namespace tarvelo::core {

class UnsafeFilePathError : public framework::SuspiciousOperation {
 public:
  using framework::SuspiciousOperation::SuspiciousOperation;
};

// A path that passed the guards but names no existing regular file.
class FileNotFoundError : public std::runtime_error {
 public:
  explicit FileNotFoundError(const std::filesystem::path& path)
      : std::runtime_error("File not found: " + path.string()), path_(path) {}
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// The segments of a safe relative path (percent-decoded once, no drive, root or
// `..`, empty and `.` segments dropped). With `allow_subdirs` false only a bare
// file name passes.
std::vector<std::string> safe_relative_path(std::string_view value, bool allow_subdirs = true);

// `base` resolved (with `~` expanded, links followed) joined with a safe relative
// path, resolved again; it must stay inside the resolved base.
std::filesystem::path safe_path_join(const std::filesystem::path& base, std::string_view relative,
                                     bool allow_subdirs = true);

// `path` resolved; it must lie inside one of the non-empty `roots`. With
// `must_exist`, a path that is not an existing regular file throws FileNotFoundError.
std::filesystem::path validate_file_path_within_roots(
    const std::filesystem::path& path, const std::vector<std::filesystem::path>& roots,
    bool must_exist = false);

// A file name fit for a download header: the last segment, with CR/LF/NUL runs
// replaced by `-`, trimmed; `default_name` when nothing is left.
std::string safe_download_filename(std::string_view name,
                                   std::string_view default_name = "download");

// `path` with `~` expanded, made absolute and resolved, following the links that
// exist; the part that does not exist is normalised lexically.
std::filesystem::path resolve_path(const std::filesystem::path& path);

// True when `path` equals `root` or lies under it, segment by segment (both resolved).
bool is_within(const std::filesystem::path& path, const std::filesystem::path& root);

}  // namespace tarvelo::core
