// The `migrate` management command: applies pending migrations to a database file.
//
// Opens (creating when missing) the file at db_path; its folder must exist.
// Prints one line per applied migration, "  Applying <app>.<name>... OK", or
// "No migrations to apply." when there was nothing to do, and returns 0.
//
// A migration that fails is rolled back (those applied before it stay
// applied, their lines already printed): the command writes to `err` what
// failed in Latvian and that the data is as it was before that migration
// (migration_failure_message), and returns kMigrateDiskFullStatus when the
// disk was full, kMigrateFailedStatus for any other failure, so the launcher
// can say which.
#pragma once

#include <exception>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>

#include "db/migrations.h"

namespace tarvelo::db {

inline constexpr int kMigrateFailedStatus = 1;
inline constexpr int kMigrateDiskFullStatus = 3;

int run_migrate_command(const MigrationRegistry& registry, const std::filesystem::path& db_path,
                        std::optional<std::string> app, std::optional<std::string> name,
                        std::ostream& out, std::ostream& err);

// The Latvian text of a failed `migrate`: on a full disk, that the disk is
// full, nothing was changed, and to free space and start again; otherwise
// which migration failed, why (the English detail for the log), and that the
// data is as it was.
std::string migration_failure_message(const std::exception& error);

// The beginning of every such message, and the message for a full disk
// (`migration`: the failed migration's label, or "").
inline constexpr const char* kMigrationFailedText = "Datu bāzes atjaunināšana neizdevās";
std::string disk_full_migration_message(const std::string& migration);

}  // namespace tarvelo::db
