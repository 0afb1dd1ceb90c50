// The one list of the database migrations: every module's, in the order they
// must run. The program's migrate command and every test database apply it
// (a test that needs fewer tables stops it at a module or a migration, see
// db::MigrationRunner::migrate), so a new migration is added here once.
//
// A library of its own beside the rest of the wiring, so that a module's
// tests can build their databases without linking the pages and commands.
#pragma once

#include "db/migrations.h"

namespace tarvelo::invoice_system {

// Built on first call; lives for the whole program; safe to read from any
// thread.
const db::MigrationRegistry& all_migrations();

}  // namespace tarvelo::invoice_system
