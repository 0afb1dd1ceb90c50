// The backups tables.
#include "backups/migrations.h"

#include "db/migrations.h"

namespace tarvelo::backups {

// Adds migration 0001_initial of the backups app. The CHECK limits repeat the model's max lengths
// (255, 64, 120) and the non-negative size. is_valid is kept as an INTEGER 0 or 1.
void register_backups_migrations(db::MigrationRegistry& registry) {
  registry.add("backups", "0001_initial", R"sql(
CREATE TABLE backups_backupmetadata (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  filename TEXT NOT NULL UNIQUE CHECK (length(filename) <= 255),
  sha256 TEXT NOT NULL CHECK (length(sha256) <= 64),
  size_bytes INTEGER NOT NULL DEFAULT 0 CHECK (size_bytes >= 0),
  reason TEXT NOT NULL DEFAULT 'manual' CHECK (length(reason) <= 120),
  created_at TEXT NOT NULL,
  verified_at TEXT NULL,
  is_valid INTEGER NOT NULL DEFAULT 1
);
)sql");
}

}  // namespace tarvelo::backups
