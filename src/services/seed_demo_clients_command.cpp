// `tarvelo --manage seed_demo_clients`.
#include "services/seed_demo_clients_command.h"

#include <CLI/CLI.hpp>

#include <array>
#include <iostream>

#include "clients/client.h"
#include "companies/company_profile.h"
#include "db/database.h"
#include "framework/command_style.h"

namespace tarvelo::services {
namespace {

struct DemoClient {
  const char* name;
  const char* registration_number;
  const char* legal_address;
  const char* mail_domain;
};

// Each entry becomes one legal-person client of the current company. Its VAT number is "LV" plus
// the registration number, and its e-mail is info@ at the entry's mail domain.
constexpr std::array<DemoClient, 5> kDemoClients = {{
    {"SIA Baltic Tech", "40103811111", "Brīvības iela 10, Rīga", "baltic-tech.example"},
    {"SIA Nord Finance", "40103822222", "Dzirnavu iela 25, Rīga", "nord-finance.example"},
    {"SIA Green Solutions", "40103833333", "Krišjāņa Barona iela 55, Rīga",
     "green-solutions.example"},
    {"SIA Urban Build", "40103844444", "Maskavas iela 120, Rīga", "urban-build.example"},
    {"SIA Future Systems", "40103855555", "Elizabetes iela 80, Rīga", "future-systems.example"},
}};

int run() {
  framework::use_utf8_output();
  // Any row in clients_client, of whichever company, stops the command before anything is written.
  if (db::connection().query_one("SELECT 1 FROM clients_client LIMIT 1")) {
    std::cout << framework::style_warning(
                     "Klientu tabula nav tukša. Demo klienti netika izveidoti.")
              << std::endl;
    return 0;
  }
  // The clients need the profile's id, so the profile is looked up only after the table has proved
  // empty.
  const std::optional<companies::CompanyProfile> company = companies::current_company_profile();
  if (!company) {
    // Nothing failed: there is only nothing to attach the clients to yet.
    std::cout << framework::style_error("Vispirms aizpildi uzņēmuma profilu.") << std::endl;
    return 0;
  }
  for (const DemoClient& demo : kDemoClients) {
    clients::Client client;
    client.company_profile = company->id;
    client.client_type = clients::CLIENT_TYPE_LEGAL_PERSON;
    client.name = demo.name;
    client.registration_number = demo.registration_number;
    // For example, "40103811111" becomes "LV40103811111".
    client.vat_number = std::string("LV") + demo.registration_number;
    client.legal_address = demo.legal_address;
    client.country_code = "LV";
    client.email = std::string("info@") + demo.mail_domain;
    client.is_active = true;
    // Each client is saved on its own, with no transaction around the five.
    clients::save_client(client);
  }
  // The count in the message matches the five entries of kDemoClients.
  std::cout << framework::style_success("Izveidoti 5 demo klienti.") << std::endl;
  return 0;
}

}  // namespace

framework::Command seed_demo_clients_command() {
  // The command adds no options: the builder ignores the app and returns the action that runs it.
  return {"seed_demo_clients", "Create demo clients when the client table is empty.",
          [](CLI::App&) { return [] { return run(); }; }};
}

}  // namespace tarvelo::services
