// The migrations and commands of every module.
#include "invoice_system/registry.h"

#include <CLI/CLI.hpp>

#include <iostream>
#include <optional>
#include <string>

#include "clients/admin.h"
#include "clients/models.h"
#include "companies/admin.h"
#include "companies/models.h"
#include "core/backup/backup_command.h"
#include "core/build_starter_commands.h"
#include "core/cleanup_logs_command.h"
#include "core/models.h"
#include "core/settings.h"
#include "core/third_party_notices.h"
#include "core/version_consistency.h"
#include "db/migrate_command.h"
#include "delivery_notes/models.h"
#include "framework/auth_commands.h"
#include "framework/server.h"
#include "framework/user_model.h"
#include "invoice_system/application.h"
#include "invoice_system/backup_sources.h"
#include "invoice_system/startup_cleanup.h"
#include "invoice_system/xml_export_wiring.h"
#include "invoices/admin.h"
#include "invoices/xml/validate_invoice_xml_command.h"
#include "products/admin.h"
#include "products/models.h"
#include "services/cleanup_demo_data_command.h"
#include "services/create_test_proformas_command.h"
#include "services/generate_test_invoice_pdf_command.h"
#include "services/seed_demo_clients_command.h"
#include "services/seed_test_data_command.h"
#include "services/verify_frontend.h"

namespace tarvelo::invoice_system {

// A function-local static is initialised once, even with concurrent first calls, and every later
// call returns the same shared site.
std::shared_ptr<const framework::AdminSite> application_admin_site() {
  static const std::shared_ptr<const framework::AdminSite> site = [] {
    // Models first (deletion rules and paths across modules need them all).
    framework::user_model();
    // Every model registration runs before the first admin registration, in this module order.
    core::register_models();
    companies::register_models();
    clients::register_models();
    products::register_models();
    delivery_notes::register_models();
    auto s = std::make_shared<framework::AdminSite>();
    framework::register_user_admin(*s);
    companies::register_admin(*s);
    clients::register_admin(*s);
    products::register_admin(*s);
    invoices::register_admin(*s);
    return s;
  }();
  return site;
}

// Builds the migrate command: two optional positional arguments and an accepted but unused
// no-input flag.
static framework::Command migrate_command() {
  return {"migrate", "Applies the database migrations.", [](CLI::App& app) {
            // The strings are held by shared_ptr because CLI11 writes parsed values through
            // references to them, and they must outlive this setup lambda until the run lambda
            // reads them.
            auto app_label = std::make_shared<std::string>();
            auto name = std::make_shared<std::string>();
            app.add_option("app_label", *app_label, "Only this module's migrations");
            app.add_option("migration_name", *name, "Stop after this migration");
            app.add_flag("--noinput,--no-input")->description("Never ask (nothing here asks)");
            return [app_label, name]() {
              std::optional<std::string> label, stop;
              // An empty argument means "not given": no app_label runs every module, and no
              // migration_name runs to the end.
              if (!app_label->empty()) label = *app_label;
              if (!name->empty()) stop = *name;
              // The database path is read from settings when the command runs, not when it is
              // registered, and the command's result is passed through unchanged.
              return db::run_migrate_command(all_migrations(), core::settings().database_path(),
                                             label, stop, std::cout, std::cerr);
            };
          }};
}

// Backup sources and the invoice XML rules are installed here, before any command is added, so
// they are in place for whichever command later runs.
void register_all_commands(framework::CommandRegistry& registry) {
  register_backup_sources();
  install_invoice_xml_rules();
  registry.add(migrate_command());
  registry.add(core::create_backup_command());
  registry.add(core::check_version_consistency_command());
  registry.add(core::generate_third_party_notices_command());
  registry.add(invoices::validate_invoice_xml_command());
  // all_migrations is passed as a function and is not called while registering.
  registry.add(core::prepare_build_db_command(all_migrations));
  registry.add(core::prepare_desktop_build_data_command());
  registry.add(core::cleanup_logs_command());
  registry.add(services::cleanup_demo_data_command());
  // A factory is passed instead of a dispatcher, so none is built while commands are registered.
  registry.add(services::verify_frontend_command([] { return make_application_dispatcher(); }));
  registry.add(services::seed_demo_clients_command());
  registry.add(services::seed_test_data_command());
  registry.add(services::create_test_proformas_command());
  registry.add(services::generate_test_invoice_pdf_command());
  framework::register_auth_commands(registry);
  // The server's factory clears leftovers of interrupted operations before it builds the
  // dispatcher, so the clean-up finishes before anything is served.
  framework::register_server_commands(registry, [] {
    clean_up_interrupted_operations();
    return make_application_dispatcher();
  });
}

}  // namespace tarvelo::invoice_system
