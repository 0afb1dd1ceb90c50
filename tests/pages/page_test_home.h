// In-process page tests: a migrated data home, the whole application
// dispatcher (debugging off, so the application's error pages answer) and a
// test client that keeps cookies and the CSRF token like a browser.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/document_storage.h"
#include "core/shell_test_home.h"
#include "db/database.h"
#include "db/migrations.h"
#include "framework/auth.h"
#include "framework/test_client.h"
#include "invoice_system/application.h"
#include "invoice_system/registry.h"

namespace tarvelo::testing {

using ::testing::HasSubstr;
using ::testing::Not;

inline constexpr const char* kPassword = "Zalais-kalns-2024";

// The invoice rows a list page shows (each carries data-invoice-id).
inline int listed_rows(const std::string& body) {
  int n = 0;
  for (std::size_t at = body.find("data-invoice-id="); at != std::string::npos;
       at = body.find("data-invoice-id=", at + 1))
    ++n;
  return n;
}

class PageTest : public ShellTestHome {
 protected:
  void SetUp() override {
    ShellTestHome::SetUp();
    // Every module's tables: the dashboard a login lands on reads them all.
    db::MigrationRunner(db::connection(), invoice_system::all_migrations()).migrate();
    build();
  }

  // Builds the dispatcher and a fresh client from the installed settings.
  void build() {
    framework::FrameworkConfig config =
        invoice_system::framework_config_from_settings(core::settings());
    config.debug = false;
    adjust(config);
    invoice_system::ShellConfig shell =
        invoice_system::shell_config_from_settings(core::settings());
    dispatcher_ = invoice_system::make_application_dispatcher(std::move(config), shell);
    client_ = std::make_unique<framework::TestClient>(*dispatcher_);
    prime(*client_);
  }
  // A browser has seen a page (and so holds the CSRF cookie) before it posts.
  static void prime(framework::TestClient& client) { client.get("/terms/"); }
  virtual void adjust(framework::FrameworkConfig&) {}

  framework::User make_user(const std::string& name, bool staff = false) {
    framework::NewUser user;
    user.username = name;
    user.password = kPassword;
    user.is_staff = staff;
    user.is_superuser = staff;
    return framework::create_user(user);
  }
  std::filesystem::path store_folder() {
    return core::set_documents_folder((root_ / "Dokumenti").string());
  }
  // A user with a documents folder, logged in on the client.
  framework::User log_in(const std::string& name = "anna", bool staff = true) {
    framework::User user = make_user(name, staff);
    store_folder();
    client_->force_login(user);
    return user;
  }

  std::shared_ptr<framework::Dispatcher> dispatcher_;
  std::unique_ptr<framework::TestClient> client_;
};

}  // namespace tarvelo::testing
