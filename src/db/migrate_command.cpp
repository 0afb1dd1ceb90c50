// The `migrate` management command.
#include "db/migrate_command.h"

#include "db/connection.h"

namespace tarvelo::db {

int run_migrate_command(const MigrationRegistry& registry, const std::filesystem::path& db_path,
                        std::optional<std::string> app, std::optional<std::string> name,
                        std::ostream& out) {
  Connection conn = Connection::open(db_path);
  MigrationRunner runner(conn, registry);
  const auto applied = runner.migrate(std::move(app), std::move(name), [&out](const Migration& m) {
    out << "  Applying " << m.label() << "... OK\n" << std::flush;
  });
  if (applied.empty()) out << "No migrations to apply.\n" << std::flush;
  return 0;
}

}  // namespace tarvelo::db
