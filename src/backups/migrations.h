// The schema history of the backups module: 0001_initial creates
// backups_backupmetadata.
#pragma once

namespace tarvelo::db {
class MigrationRegistry;
}

namespace tarvelo::backups {

void register_backups_migrations(db::MigrationRegistry& registry);

}  // namespace tarvelo::backups
