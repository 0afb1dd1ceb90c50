// The `migrate` management command.
#include "db/migrate_command.h"

#include "db/connection.h"
#include "db/error.h"

namespace tarvelo::db {

namespace {

// Only a MigrationError carries a label. Any other exception, or one thrown before a migration
// ran, yields "", so the message leaves out the parenthesised label.
std::string failed_migration(const std::exception& error) {
  if (const auto* failed = dynamic_cast<const MigrationError*>(&error)) return failed->migration();
  return {};
}

}  // namespace

std::string disk_full_migration_message(const std::string& migration) {
  return std::string(kMigrationFailedText) + (migration.empty() ? "" : " (" + migration + ")") +
         ": diskā nepietiek vietas. Nekas netika mainīts: dati ir tādi, kādi bija pirms "
         "atjaunināšanas. Atbrīvo vietu diskā un palaid programmu vēlreiz.";
}

std::string migration_failure_message(const std::exception& error) {
  const std::string migration = failed_migration(error);
  // Tested first, because is_disk_full_error also looks through the nested cause. A full disk then
  // gets the advice to free space instead of the English detail from what().
  if (is_disk_full_error(error)) return disk_full_migration_message(migration);
  return std::string(kMigrationFailedText) + (migration.empty() ? "" : " (" + migration + ")") +
         ": " + error.what() +
         ". Nekas netika mainīts: dati ir tādi, kādi bija pirms šīs "
         "atjaunināšanas.";
}

int run_migrate_command(const MigrationRegistry& registry, const std::filesystem::path& db_path,
                        std::optional<std::string> app, std::optional<std::string> name,
                        std::ostream& out, std::ostream& err) {
  try {
    // The open and the history-table creation are inside the try, so their failures also get the
    // Latvian message and a matching exit status.
    Connection conn = Connection::open(db_path);
    MigrationRunner runner(conn, registry);
    const auto applied =
        runner.migrate(std::move(app), std::move(name), [&out](const Migration& m) {
          // Flushed per line, so the migrations already committed are visible even if a later one
          // fails.
          out << "  Applying " << m.label() << "... OK\n" << std::flush;
        });
    if (applied.empty()) out << "No migrations to apply.\n" << std::flush;
    return 0;
  } catch (const std::exception& error) {
    err << migration_failure_message(error) << std::endl;
    // The same disk-full test as the message decides the status, so the text and the exit code
    // always agree.
    return is_disk_full_error(error) ? kMigrateDiskFullStatus : kMigrateFailedStatus;
  }
}

}  // namespace tarvelo::db
