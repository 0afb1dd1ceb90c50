// The framework's own tables: user accounts and sessions.
#include "framework/migrations.h"

#include "db/migrations.h"

namespace tarvelo::framework {

// Adds two migrations, each named 0001_initial under its own app label (auth and sessions), as raw
// SQL texts.
void register_framework_migrations(db::MigrationRegistry& registry) {
  // Flags are 0/1 INTEGER columns and times are TEXT; the CHECK keeps username within 150 as
  // measured by length().
  registry.add("auth", "0001_initial", R"sql(
CREATE TABLE auth_user (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  password TEXT NOT NULL,
  last_login TEXT NULL,
  is_superuser INTEGER NOT NULL DEFAULT 0,
  username TEXT NOT NULL UNIQUE CHECK (length(username) <= 150),
  first_name TEXT NOT NULL DEFAULT '',
  last_name TEXT NOT NULL DEFAULT '',
  email TEXT NOT NULL DEFAULT '',
  is_staff INTEGER NOT NULL DEFAULT 0,
  is_active INTEGER NOT NULL DEFAULT 1,
  date_joined TEXT NOT NULL
);
)sql");
  // The index on expire_date lets rows be looked up by expiry without scanning the table.
  registry.add("sessions", "0001_initial", R"sql(
CREATE TABLE sessions_session (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  session_key TEXT NOT NULL UNIQUE,
  session_data TEXT NOT NULL,
  expire_date TEXT NOT NULL
);
CREATE INDEX sessions_session_expire_date_idx ON sessions_session (expire_date);
)sql");
}

}  // namespace tarvelo::framework
