// The `migrate` management command: applies pending migrations to a database file.
//
// Opens (creating when missing) the file at db_path; its folder must exist.
// Prints one line per applied migration, "  Applying <app>.<name>... OK", or
// "No migrations to apply." when there was nothing to do, and returns 0.
// Failures throw (MigrationError, DatabaseError); lines of the migrations applied
// before the failure have already been printed.
#pragma once

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>

#include "db/migrations.h"

namespace tarvelo::db {

int run_migrate_command(const MigrationRegistry& registry, const std::filesystem::path& db_path,
                        std::optional<std::string> app, std::optional<std::string> name,
                        std::ostream& out);

}  // namespace tarvelo::db
