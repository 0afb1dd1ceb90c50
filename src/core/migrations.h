// The schema history of the `core` application: local recovery codes
// (0001_initial, after the framework's user table) and administrator access
// attempts (0002_adminaccessattempt).
#pragma once

namespace tarvelo::db {
class MigrationRegistry;
}

namespace tarvelo::core {

// Adds core's migrations in order; the framework's auth migration must be
// registered before them.
void register_core_migrations(db::MigrationRegistry& registry);

}  // namespace tarvelo::core
