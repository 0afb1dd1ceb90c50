// The staged installer: its checksum, its checks (place, existence, size,
// SHA-256), staging it from the manifest's `package_url` through a partial
// file that is promoted in one rename only once fully checked, and the
// snapshot marker of a prepared version.
//
// Threads: called inside the operation lock. Errors: UpdateError (the
// security message for a file that fails a check); file-system failures
// while staging become UpdateError with the download message after logging.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "updater/json.h"

namespace tarvelo::updater {

inline constexpr const char* SECURITY_MESSAGE =
    "Lejupielādētais atjauninājuma fails neizturēja drošības pārbaudi.";

// Lower-case hex SHA-256 of the file.
std::string sha256_file(const std::filesystem::path& path);

// The checksum result {package_path, expected_sha256, actual_sha256, ok,
// checked_at}, written to hash_result.json in every case; UpdateError with
// the security message on a mismatch (letter case ignored, not trimmed).
Json verify_update_checksum(const std::filesystem::path& path, std::string_view expected);

// The checks of a staged (or partial) installer against `manifest`; the
// checksum result, or UpdateError.
Json validate_staged_installer_file(const std::filesystem::path& path, const Json& manifest);

// Stages the manifest's installer for `operation_id` (reusing a staged file
// that still passes the checks) and returns its path in the updates folder.
std::filesystem::path copy_or_download_package(const Json& manifest,
                                               const std::string& operation_id);

// Writes snapshot_before_<version>.json directly in the updates folder and
// returns its path.
std::filesystem::path create_update_marker(const Json& manifest,
                                           const std::filesystem::path& installer,
                                           const Json& hash_result);

// The staged installer's path for `manifest`: the last component of
// `package_name` (made safe) in the updates folder.
std::filesystem::path staged_installer_path(const Json& manifest);

}  // namespace tarvelo::updater
