// A small site for framework tests: a fresh database with the framework's
// tables, a template folder with a frame, the standard middleware and a
// TestClient. Pages are added by each test through `router()`.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "db/database.h"
#include "db/migrations.h"
#include "framework/dispatcher.h"
#include "framework/middleware.h"
#include "framework/migrations.h"
#include "framework/test_client.h"
#include "support/crypto.h"
#include "test_dirs.h"

namespace tarvelo::testing {

inline void write_file(const std::filesystem::path& path, const std::string& text) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

class FrameworkSite {
 public:
  explicit FrameworkSite(const std::string& name) {
    // One folder per test: ctest runs the tests of a suite in parallel.
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    home = fresh_test_dir("framework/" + name + "/" + test->test_suite_name() + "." + test->name());
    support::set_password_hash_cost(1, 8192);
    db::set_default_database_path(home / "db.sqlite3");
    db::MigrationRegistry registry;
    framework::register_framework_migrations(registry);
    db::MigrationRunner(db::connection(), registry).migrate();
    write_file(home / "templates/base.html", "<main>{{{content}}}</main>");
    write_file(home / "templates/page.html",
               "{{#messages}}[{{level}}:{{text}}]{{/messages}}{{title}}|{{{csrf_input}}}");
    config.secret_key = "test-secret-key-that-is-long-enough-for-the-framework-tests-0001";
    config.template_dirs = {home / "templates"};
    config.static_roots = {home / "static"};
    config.media_root = home / "media";
  }

  framework::Dispatcher& dispatcher() {
    if (!dispatcher_) {
      dispatcher_ = std::make_unique<framework::Dispatcher>(config);
      framework::install_standard_middleware(*dispatcher_);
    }
    return *dispatcher_;
  }
  framework::Router& router() { return dispatcher().router(); }
  framework::TestClient client() { return framework::TestClient(dispatcher()); }

  std::filesystem::path home;
  framework::FrameworkConfig config;

 private:
  std::unique_ptr<framework::Dispatcher> dispatcher_;
};

}  // namespace tarvelo::testing
