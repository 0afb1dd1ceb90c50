// The application's registries: every module's migrations in their fixed order,
// and every management command.
#pragma once

#include <memory>

#include "db/migrations.h"
#include "framework/admin_site.h"
#include "framework/commands.h"

namespace tarvelo::invoice_system {

// The migrations of every module, in the order they must run.
const db::MigrationRegistry& all_migrations();

// Every module's models registered (framework/model_registry.h) and their
// administration site registrations; built once, on first call.
std::shared_ptr<const framework::AdminSite> application_admin_site();

// Registers every `--manage` command.
void register_all_commands(framework::CommandRegistry& registry);

}  // namespace tarvelo::invoice_system
