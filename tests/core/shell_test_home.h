// A fresh data home with the shell's settings installed and its tables
// migrated, for tests of the shell's services and pages. Environment variables
// set through the fixture are restored afterwards; HOME points into the test
// folder, so the default documents folder is made there too.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "core/migrations.h"
#include "core/settings.h"
#include "db/database.h"
#include "db/migrations.h"
#include "framework/migrations.h"
#include "support/clock.h"
#include "support/crypto.h"
#include "support/logging.h"
#include "scoped_env.h"
#include "test_dirs.h"

namespace tarvelo::testing {

class ShellTestHome : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fresh_test_dir("shell");
    home_ = root_ / "data-home";
    user_home_ = root_ / "user";
    std::filesystem::create_directories(user_home_);
    set("HOME", user_home_.string());
    set("TARVELO_DATA_HOME", home_.string());
    set("TARVELO_DESKTOP_RUNTIME", "1");
    set("LOG_LEVEL", "CRITICAL");
    set("WEB_SECRET_KEY", std::string(60, 'k') + "-test-signing-secret");
    for (const char* name :
         {"APP_ENV", "APP_MODE", "APP_BUILD", "APP_BUILD_CHANNEL", "WEB_DEBUG", "ADMIN_ACCESS_CODE",
          "WEB_ALLOWED_HOSTS", "LOCAL_DESKTOP_STATIC_SERVE", "TARVELO_SERVER_TOKEN"})
      set(name, std::nullopt);
    for (const auto& [name, value] : extra_environment()) set(name, value);
    support::set_password_hash_cost(1, 8192);
    install();
  }

  void TearDown() override {
    db::close_all_connections();
    support::reset_clock();
    environment_.restore();
    support::reset_logging();
  }

  // Variables a test suite wants before the settings are read.
  virtual std::map<std::string, std::optional<std::string>> extra_environment() { return {}; }

  // Reads the settings again (after set()) and migrates the database.
  void install() {
    core::Settings loaded = core::load_settings();
    db::set_default_database_path(loaded.database_path());
    core::install_settings(std::move(loaded));
    db::MigrationRegistry registry;
    framework::register_framework_migrations(registry);
    core::register_core_migrations(registry);
    db::MigrationRunner(db::connection(), registry).migrate();
  }

  void set(const std::string& name, std::optional<std::string> value) {
    environment_.set(name, value);
  }

  std::filesystem::path root_;       // everything of this test
  std::filesystem::path home_;       // the data home
  std::filesystem::path user_home_;  // HOME
  ScopedEnvironment environment_;
};

}  // namespace tarvelo::testing
