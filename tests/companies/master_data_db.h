// A fresh database with the company and client tables, for the model tests
// of both modules, and small makers of valid records.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "clients/client.h"
#include "clients/models.h"
#include "companies/bank_account.h"
#include "companies/company_profile.h"
#include "companies/models.h"
#include "db/database.h"
#include "db/migrations.h"
#include "invoice_system/migration_list.h"
#include "test_dirs.h"

namespace tarvelo::testing {

// A saved company profile with the required fields filled.
inline companies::CompanyProfile save_test_company(const std::string& name = "SIA Tarvelo") {
  companies::CompanyProfile profile;
  profile.name = name;
  profile.registration_number = "40003000001";
  profile.email = "birojs@example.lv";
  companies::save_company_profile(profile);
  return profile;
}

// A saved client of `company` with the required fields filled.
inline clients::Client save_test_client(std::int64_t company, const std::string& name,
                                        const std::string& registration_number) {
  clients::Client client;
  client.company_profile = company;
  client.name = name;
  client.registration_number = registration_number;
  clients::save_client(client);
  return client;
}

class MasterDataDb : public ::testing::Test {
 protected:
  void SetUp() override {
    db::set_default_database_path(fresh_test_dir("master-data") / "db.sqlite3");
    companies::register_models();
    clients::register_models();
    registry_ = invoice_system::all_migrations();
    db::MigrationRunner(db::connection(), registry_)
        .migrate(migrate_to_app_.value_or(kMasterDataApp), migrate_to_name_);
  }
  void TearDown() override { db::close_all_connections(); }

  companies::CompanyProfile make_company(const std::string& name = "SIA Tarvelo") {
    return save_test_company(name);
  }

  companies::CompanyBankAccount make_account(std::int64_t company, const std::string& label,
                                             bool is_default = false, bool is_active = true) {
    companies::CompanyBankAccount account;
    account.company_profile = company;
    account.label = label;
    account.bank_name = label + " banka";
    account.iban = "LV80BANK000043519500" + std::to_string(label.size());
    account.is_default = is_default;
    account.is_active = is_active;
    companies::save_bank_account(account);
    return account;
  }

  clients::Client make_client(std::int64_t company, const std::string& name,
                              const std::string& registration_number) {
    return save_test_client(company, name, registration_number);
  }

  // The program's list up to its last clients migration: the company,
  // catalogue and client tables with the invoice and delivery-note tables
  // their evidence step refers to.
  static constexpr const char* kMasterDataApp = "clients";
  db::MigrationRegistry registry_;
  // A test class may stop the migrations early (the data-step test).
  std::optional<std::string> migrate_to_app_, migrate_to_name_;
};

}  // namespace tarvelo::testing
