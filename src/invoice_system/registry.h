// The application's registries: every module's migrations in their fixed order
// (migration_list.h), the administration site and every management command.
#pragma once

#include <memory>

#include "framework/admin_site.h"
#include "framework/commands.h"
#include "invoice_system/migration_list.h"

namespace tarvelo::invoice_system {

// Every module's models registered (framework/model_registry.h) and their
// administration site registrations; built once, on first call.
std::shared_ptr<const framework::AdminSite> application_admin_site();

// Registers every `--manage` command.
void register_all_commands(framework::CommandRegistry& registry);

}  // namespace tarvelo::invoice_system
