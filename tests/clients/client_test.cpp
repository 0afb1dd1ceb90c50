// The client record: the unique registration number per company, the save
// path's address rules, the company-scoped lookups and derived properties.
#include "clients/client.h"

#include <gtest/gtest.h>

#include "companies/master_data_db.h"
#include "db/error.h"

namespace tarvelo::clients {
namespace {

class ClientTest : public testing::MasterDataDb {};

TEST_F(ClientTest, RegistrationNumberIsUniquePerCompanyForDeactivatedClientsToo) {
  auto company = make_company();
  auto other = make_company("Cits SIA");
  Client first = make_client(company.id, "Alfa", "40001234567");
  first.is_active = false;
  save_client(first, {"is_active"});

  try {
    make_client(company.id, "Alfa otrā", "40001234567");
    FAIL() << "saved";
  } catch (const db::IntegrityError& e) {
    EXPECT_TRUE(e.is_unique_violation());
    // The text the pages recognise the constraint by.
    EXPECT_NE(
        std::string(e.what()).find("UNIQUE constraint failed: clients_client.company_profile_id, "
                                   "clients_client.registration_number"),
        std::string::npos)
        << e.what();
  }
  EXPECT_NO_THROW(make_client(other.id, "Alfa citur", "40001234567"));
  EXPECT_EQ(clients_with_registration_number(company.id, "40001234567").size(), 1u);
  EXPECT_TRUE(clients_with_registration_number(company.id, "40001234567", first.id).empty());
}

TEST_F(ClientTest, LookupsStayWithinTheCompany) {
  auto company = make_company();
  auto other = make_company("Cits SIA");
  Client mine = make_client(company.id, "Mans", "1");
  Client theirs = make_client(other.id, "Svešs", "2");
  EXPECT_TRUE(find_company_client(company.id, mine.id));
  EXPECT_FALSE(find_company_client(company.id, theirs.id));
}

TEST_F(ClientTest, NewClientStoresTheDefaults) {
  Client client = *client_model().get(make_client(make_company().id, "Alfa", "1").id);
  EXPECT_EQ(client.client_type, "legal_person");
  EXPECT_EQ(client.vat_validation_status, "not_checked");
  EXPECT_FALSE(client.vat_validation_checked_at);
  EXPECT_EQ(client.transaction_vat_type, "domestic");
  EXPECT_EQ(client.default_vat_rate.to_string(), "21.00");
  EXPECT_EQ(client.default_vat_category, "S");
  EXPECT_EQ(client.endpoint_scheme, "9939");
  EXPECT_TRUE(client.use_legal_address_as_delivery);
  EXPECT_TRUE(client.is_active);
}

TEST_F(ClientTest, SaveNormalisesCountryAndRebuildsTheLegalAddress) {
  Client client = make_client(make_company().id, "Alfa", "1");
  client.address_line1 = "Hauptstraße 5";
  client.postal_code = "10115";
  client.city = "Berlin";
  client.country_code = "de ";
  save_client(client, {"address_line1", "postal_code", "city"});
  Client stored = *client_model().get(client.id);
  EXPECT_EQ(stored.country_code, "DE");
  EXPECT_EQ(stored.legal_address, "Hauptstraße 5, 10115 Berlin, Vācija");
}

TEST_F(ClientTest, DeliveryAddressAndLabels) {
  Client client;
  client.address_line1 = "Brīvības iela 1";
  client.city = "Rīga";
  client.use_legal_address_as_delivery = false;
  client.delivery_address = "  Noliktava 2, Jelgava ";
  EXPECT_EQ(client.resolved_delivery_address(), "Noliktava 2, Jelgava");
  client.delivery_address = "  ";
  EXPECT_EQ(client.resolved_delivery_address(), "Brīvības iela 1, Rīga, Latvija");
  client.use_legal_address_as_delivery = true;
  client.delivery_address = "Noliktava";
  EXPECT_EQ(client.resolved_delivery_address(), "Brīvības iela 1, Rīga, Latvija");
  client.address_line1.clear();
  client.legal_address = "Veca adrese";
  EXPECT_EQ(client.resolved_delivery_address(), "Veca adrese");

  EXPECT_EQ(client.identification_label(), "Reģ. Nr.");
  client.client_type = "natural_person";
  EXPECT_EQ(client.identification_label(), "Personas kods");

  const std::pair<const char*, const char*> badges[] = {
      {"valid", "badge-paid"},           {"invalid", "badge-cancelled"},
      {"unavailable", "badge-due-soon"}, {"not_required", "badge-prepared"},
      {"not_checked", "badge-draft"},    {"zzz", "badge-draft"}};
  for (auto [status, badge] : badges) EXPECT_EQ(vat_status_badge_class(status), badge) << status;
}

}  // namespace
}  // namespace tarvelo::clients
