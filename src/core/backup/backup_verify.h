// The verification every new backup passes before it is published: the
// archive opens, every member passes the entry rules and its CRC, the
// manifest and the snapshot are there under their exact names, the manifest
// equals the one built for this backup and the snapshot's SHA-256 equals the
// manifest's checksum.
//
// Errors: ManualBackupError with the message of the first check that fails.
// Threads: any; the CRC test of a large archive runs on a few threads of its
// own, each with its own reader.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "core/backup/zip_security.h"

namespace tarvelo::backups {
class ZipReader;
}

namespace tarvelo::core {

// `max_uncompressed_bytes`: what the writer declared it put in; the members'
// declared sizes may add up to no more.
void verify_backup_zip(
    const std::filesystem::path& path, const nlohmann::json& expected_manifest,
    std::uint64_t max_uncompressed_bytes = backups::MAX_BACKUP_ZIP_UNCOMPRESSED_BYTES);

// SHA-256 of a member's uncompressed content, read in pieces of 1 MiB.
std::string zip_entry_checksum(const backups::ZipReader& archive, std::uint64_t index);

}  // namespace tarvelo::core
