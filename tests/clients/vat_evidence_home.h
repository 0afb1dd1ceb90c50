// A data home with the company and client tables migrated, a VIES stand-in
// on loopback for each test (its description address in VIES_WSDL_URL
// before the settings are read), and makers of a company and its clients.
#pragma once

#include <memory>
#include <string>

#include "clients/client.h"
#include "clients/models.h"
#include "companies/company_profile.h"
#include "companies/master_data_db.h"
#include "companies/models.h"
#include "core/shell_test_home.h"
#include "db/migrations.h"
#include "invoice_system/migration_list.h"
#include "shared_data.h"
#include "vies_stand_in.h"

namespace tarvelo::testing {

// The numbers the stand-in answers other than `valid`.
inline constexpr const char* kInvalidNumber = "DE999999999";
inline constexpr const char* kBusyNumber = "DE888888888";

template <class Base>
class VatEvidenceHome : public Base {
 protected:
  // The stand-in starts here, once the test's own folder is known, since the
  // settings read its address.
  std::map<std::string, std::optional<std::string>> extra_environment() override {
    vies_ = std::make_unique<ViesStandIn>(
        std::vector<std::string>{"--answer", std::string(kInvalidNumber) + "=invalid", "--answer",
                                 std::string(kBusyNumber) + "=fault:SERVER_BUSY"});
    return {{"VIES_WSDL_URL", vies_->wsdl_url()}};
  }

  // Derived fixtures return at once when this skipped the test.
  void SetUp() override {
    TARVELO_SKIP_WITHOUT_VIES_DESCRIPTION();
    Base::SetUp();
    companies::register_models();
    clients::register_models();
    // The company and client tables: the program's list up to its last
    // clients migration.
    db::MigrationRunner(db::connection(), invoice_system::all_migrations()).migrate("clients");
    company_ = make_company("SIA Tarvelo");
  }

  companies::CompanyProfile make_company(const std::string& name) {
    return save_test_company(name);
  }

  clients::Client make_client(const std::string& name, const std::string& country,
                              const std::string& vat, std::int64_t company = 0) {
    clients::Client client;
    client.company_profile = company ? company : company_.id;
    client.name = name;
    client.registration_number = "REG-" + name;
    client.country_code = country;
    client.vat_number = vat;
    client.legal_address = "Brīvības iela 1, Rīga";
    clients::save_client(client);
    return client;
  }

  std::unique_ptr<ViesStandIn> vies_;
  companies::CompanyProfile company_;
};

}  // namespace tarvelo::testing
