// Single-file copies of the database: `tarvelo-backup-YYYYMMDD-HHMMSS-
// microseconds.sqlite3` in the backups folder, each recorded in
// BackupMetadata. The test-data command makes one before it changes data.
//
// The copy is taken through SQLite's online backup (a plain copy of a WAL
// database may miss committed rows) and is marked valid only when it passed
// its integrity check. Threads: any (this thread's connection). Errors:
// BackupError with a Latvian message; std::filesystem errors for the disk.
#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

#include "backups/backup_metadata.h"

namespace tarvelo::backups {

class BackupError : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

// SHA-256 of the file, read in pieces of 1 MiB: 64 lower-case hex digits.
std::string sha256_file(const std::filesystem::path& path);

// Copies the live database and records the copy (a row of the same file name
// is updated). Returns the row.
BackupMetadata create_backup(std::string_view reason = "manual");

}  // namespace tarvelo::backups
