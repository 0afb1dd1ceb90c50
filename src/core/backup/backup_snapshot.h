// The database snapshot of a backup: a consistent copy of the live database
// taken through SQLite's online backup from a read-only connection, so the
// server may keep writing meanwhile; the copy must pass its integrity check.
//
// Errors: ManualBackupError ("SQLite database not found: <path>", "SQLite
// snapshot could not be created.", "SQLite snapshot integrity check failed.").
// Threads: any; each call uses its own connections.
#pragma once

#include <filesystem>

#include "core/backup/backup_workspace.h"  // SnapshotFolder, where snapshots are taken

namespace tarvelo::core {

// Copies the database at `source` to `target` through the online backup and
// answers whether the copy passed PRAGMA integrity_check. An SQLite error
// throws ManualBackupError ("SQLite snapshot could not be created.").
bool copy_sqlite_database(const std::filesystem::path& source, const std::filesystem::path& target);

// Copies the live database (`db.sqlite3` in the data folder) to `target`,
// creating its folder, and returns `target`. A failed copy leaves no file
// at `target`.
std::filesystem::path create_sqlite_snapshot(const std::filesystem::path& target);

}  // namespace tarvelo::core
