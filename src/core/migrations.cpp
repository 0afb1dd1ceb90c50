// The `core` tables: core_localrecoverycode and core_adminaccessattempt.
#include "core/migrations.h"

#include "db/migrations.h"

namespace tarvelo::core {

// The two migrations are registered in order, 0001 before 0002, under the app label "core".
void register_core_migrations(db::MigrationRegistry& registry) {
  // UNIQUE on user_id allows at most one recovery code per user, and ON DELETE CASCADE removes it
  // with the user.
  registry.add("core", "0001_initial", R"sql(
CREATE TABLE core_localrecoverycode (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  user_id INTEGER NOT NULL UNIQUE REFERENCES auth_user (id) ON DELETE CASCADE,
  code_hash TEXT NOT NULL CHECK (length(code_hash) <= 255),
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  used_at TEXT NULL
);
)sql");
  // The composite index on (ip_address, created_at) suits queries for one address's attempts over
  // a time range.
  registry.add("core", "0002_adminaccessattempt", R"sql(
CREATE TABLE core_adminaccessattempt (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  ip_address TEXT NOT NULL,
  created_at TEXT NOT NULL,
  success INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX core_admina_ip_addr_9e6d92_idx ON core_adminaccessattempt (ip_address, created_at);
)sql");
}

}  // namespace tarvelo::core
