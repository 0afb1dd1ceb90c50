// The manifest of a backup (`backup_manifest.json`, the archive's first
// member): what the archive holds, where it came from, the record counts of
// the live database, every place the document collection searched, how
// complete the archive is (`restore_readiness`) and the snapshot's SHA-256.
//
// Beside the format's keys it lists every file of the archived trees that the
// archive leaves out (`skipped_files`, with the reason), the case-only twins
// archived under a name of their own (`renamed_files`, with their own name)
// and the files that kept changing while they were read
// (`changed_while_reading`, filled in by the writer).
//
// The text is UTF-8 JSON with the keys sorted at every level, an indent of 2,
// non-ASCII kept and no final line break. Threads: any (reads this thread's
// database connection and the disk). Errors: std::filesystem errors.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/backup/backup_exports.h"

namespace tarvelo::core {

// The readiness warnings for files the archive lost or may hold torn.
inline constexpr const char* BACKUP_SKIPPED_NAMES_WARNING =
    "Some files could not be archived under their names; skipped_files lists them.";
inline constexpr const char* BACKUP_CHANGED_FILES_WARNING =
    "Some files kept changing while they were read; their archived copies may be incomplete.";

// The manifest of a backup of `snapshot_path`; collects the documents itself
// when `export_documents` is null.
nlohmann::json build_backup_manifest(const std::filesystem::path& snapshot_path,
                                     std::string_view backup_type = "manual",
                                     const ExportCollection* export_documents = nullptr);

// The manifest as the archive stores it.
std::string backup_manifest_text(const nlohmann::json& manifest);

// SHA-256 of a file's content, read in pieces of 1 MiB: 64 lower-case hex digits.
std::string calculate_checksum(const std::filesystem::path& path);

}  // namespace tarvelo::core
