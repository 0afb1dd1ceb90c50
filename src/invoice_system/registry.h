// The application's registries: every module's migrations in their fixed order,
// and every management command.
#pragma once

#include "db/migrations.h"
#include "framework/commands.h"

namespace tarvelo::invoice_system {

// The migrations of every module, in the order they must run.
const db::MigrationRegistry& all_migrations();

// Registers every `--manage` command.
void register_all_commands(framework::CommandRegistry& registry);

}  // namespace tarvelo::invoice_system
