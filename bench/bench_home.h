// A data home for the whole-application benchmarks: a fresh folder under
// the build folder (a documents folder may not lie in a temporary one),
// the environment and settings of a desktop run, every migration, the
// database set up as at start, and a logged-in test client on the
// application's dispatcher.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "companies/company_profile.h"
#include "core/database_setup.h"
#include "core/settings.h"
#include "db/database.h"
#include "db/migrations.h"
#include "framework/auth.h"
#include "framework/test_client.h"
#include "invoice_system/application.h"
#include "invoice_system/registry.h"
#include "support/crypto.h"

namespace tarvelo::bench {

// `<build>/bench-homes/<name>`, emptied, with the settings installed and the
// schema migrated.
inline std::filesystem::path prepare_bench_home(const std::string& name) {
  namespace fs = std::filesystem;
  fs::path root = fs::path(TARVELO_BENCH_BUILD_DIR) / "bench-homes" / name;
  fs::remove_all(root);
  fs::create_directories(root / "user");
  setenv("HOME", (root / "user").c_str(), 1);
  setenv("TARVELO_DATA_HOME", (root / "home").c_str(), 1);
  setenv("TARVELO_DESKTOP_RUNTIME", "1", 1);
  setenv("LOG_LEVEL", "CRITICAL", 1);
  setenv("WEB_SECRET_KEY",
         ("bench-signing-secret-that-is-long-enough-" + std::string(30, '0')).c_str(), 1);
  unsetenv("ADMIN_ACCESS_CODE");
  support::set_password_hash_cost(1, 8192);
  core::Settings settings = core::load_settings();
  db::set_default_database_path(settings.database_path());
  core::install_settings(std::move(settings));
  db::MigrationRunner(db::connection(), invoice_system::all_migrations()).migrate();
  // The journal mode the application's start gives the database (when the
  // settings were read there was no database yet to set up).
  db::close_all_connections();
  core::configure_sqlite_database(core::settings().database_path());
  return root;
}

// The benchmarks' own company, saved as the current profile.
inline companies::CompanyProfile save_bench_company() {
  companies::CompanyProfile company;
  company.name = "SIA Etalons";
  company.registration_number = "40003000001";
  company.email = "birojs@example.lv";
  companies::save_company_profile(company);
  return company;
}

// The application's dispatcher (debugging off) with a client logged in as
// a new user "anna".
struct BenchApp {
  std::shared_ptr<framework::Dispatcher> dispatcher;
  std::unique_ptr<framework::TestClient> client;
};
inline BenchApp logged_in_app() {
  framework::FrameworkConfig config =
      invoice_system::framework_config_from_settings(core::settings());
  config.debug = false;
  BenchApp app;
  app.dispatcher = invoice_system::make_application_dispatcher(
      std::move(config), invoice_system::shell_config_from_settings(core::settings()));
  app.client = std::make_unique<framework::TestClient>(*app.dispatcher);
  framework::NewUser user;
  user.username = "anna";
  user.password = "Zalais-kalns-2024";
  app.client->force_login(framework::create_user(user));
  return app;
}

}  // namespace tarvelo::bench
