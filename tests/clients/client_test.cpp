// The client record: the unique registration number per company, the save
// path's address rules, the company-scoped lookups and derived properties.
#include "clients/client.h"

#include <gtest/gtest.h>

#include "clients/client_vat.h"
#include "companies/master_data_db.h"
#include "db/database.h"
#include "db/error.h"
#include "db/migrations.h"

namespace tarvelo::clients {
namespace {

class ClientTest : public testing::MasterDataDb {};

// A deactivated client still holds its registration number: a second client with that number in
// the same company fails the unique constraint, while another company may reuse the number.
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
  // The lookup still finds the deactivated client; passing its id as the third argument excludes
  // it and leaves nothing.
  EXPECT_EQ(clients_with_registration_number(company.id, "40001234567").size(), 1u);
  EXPECT_TRUE(clients_with_registration_number(company.id, "40001234567", first.id).empty());
}

// find_company_client returns nothing for a client of another company, even though that id exists.
TEST_F(ClientTest, LookupsStayWithinTheCompany) {
  auto company = make_company();
  auto other = make_company("Cits SIA");
  Client mine = make_client(company.id, "Mans", "1");
  Client theirs = make_client(other.id, "Svešs", "2");
  EXPECT_TRUE(find_company_client(company.id, mine.id));
  EXPECT_FALSE(find_company_client(company.id, theirs.id));
}

// A client saved with only a name and a registration number gets the stored defaults read back
// here.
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

// The saved field list names neither country_code nor legal_address, yet both are stored: the
// country is trimmed and upper-cased, and the legal address is rebuilt from the address lines with
// the country's name.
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

// Nothing is saved here, because resolved_delivery_address and the labels work on the object
// alone.
TEST_F(ClientTest, DeliveryAddressAndLabels) {
  Client client;
  client.address_line1 = "Brīvības iela 1";
  client.city = "Rīga";
  client.use_legal_address_as_delivery = false;
  client.delivery_address = "  Noliktava 2, Jelgava ";
  // When the legal address is not used for delivery, the trimmed delivery text wins; a blank one
  // falls back to the address built from the lines, with Latvija for the empty country.
  EXPECT_EQ(client.resolved_delivery_address(), "Noliktava 2, Jelgava");
  client.delivery_address = "  ";
  EXPECT_EQ(client.resolved_delivery_address(), "Brīvības iela 1, Rīga, Latvija");
  client.use_legal_address_as_delivery = true;
  client.delivery_address = "Noliktava";
  // Using the legal address ignores the delivery text, and without address lines the stored
  // legal_address is used as it stands.
  EXPECT_EQ(client.resolved_delivery_address(), "Brīvības iela 1, Rīga, Latvija");
  client.address_line1.clear();
  client.legal_address = "Veca adrese";
  EXPECT_EQ(client.resolved_delivery_address(), "Veca adrese");

  EXPECT_EQ(client.identification_label(), "Reģ. Nr.");
  client.client_type = "natural_person";
  EXPECT_EQ(client.identification_label(), "Personas kods");

  // An unknown status gets the same badge as not_checked.
  const std::pair<const char*, const char*> badges[] = {
      {"valid", "badge-paid"},           {"invalid", "badge-cancelled"},
      {"unavailable", "badge-due-soon"}, {"not_required", "badge-prepared"},
      {"not_checked", "badge-draft"},    {"zzz", "badge-draft"}};
  for (auto [status, badge] : badges) EXPECT_EQ(vat_status_badge_class(status), badge) << status;
}

// Each call makes a new company and saves a client there whose VIES check is recorded as valid,
// then returns that client as read back from the database.
class ClientViesResetTest : public ClientTest {
 protected:
  // A German legal client whose number VIES found valid.
  Client checked_client(const std::string& transaction_vat_type = "eu_b2b_reverse_charge") {
    Client client;
    client.company_profile = make_company().id;
    client.name = "Muster GmbH";
    client.registration_number = "HRB 1";
    client.country_code = "DE";
    client.vat_number = "DE123456789";
    client.vat_validation_status = "valid";
    client.vat_validation_checked_at = "2024-05-01 11:05:09";
    client.vat_validation_message = "PVN numurs derīgs VIES sistēmā.";
    client.vies_company_name = "MUSTER GMBH";
    client.vies_company_address = "BERLIN";
    client.transaction_vat_type = transaction_vat_type;
    client.default_vat_rate = support::Decimal::parse("0.00");
    client.default_vat_category = "AE";
    client.default_vat_reference = "Reverse charge";
    save_client(client);
    return *client_model().get(client.id);
  }
};

// A different number, typed with spaces, dots and a lower-case prefix, clears every VIES field
// and, for a reverse-charge client, derives the B2C defaults of rate 21 and category S.
TEST_F(ClientViesResetTest, ChangedIdentityVoidsTheCheckAndDerivesTheDefaults) {
  Client client = checked_client();
  client.vat_number = "de 987.654-321";
  save_client(client, {"vat_number"});
  Client stored = *client_model().get(client.id);
  EXPECT_EQ(stored.vat_validation_status, "not_checked");
  EXPECT_FALSE(stored.vat_validation_checked_at);
  EXPECT_EQ(stored.vat_validation_message, "");
  EXPECT_EQ(stored.vies_company_name, "");
  EXPECT_EQ(stored.vies_company_address, "");
  EXPECT_EQ(stored.transaction_vat_type, "eu_b2c_standard_vat");
  EXPECT_EQ(stored.default_vat_rate.to_string(), "21.00");
  EXPECT_EQ(stored.default_vat_category, "S");
  EXPECT_EQ(stored.default_vat_reference, "");

  // A country change counts too.
  client = checked_client();
  // A changed country with the same number resets the status as well.
  client.country_code = "AT";
  save_client(client);
  EXPECT_EQ(client_model().get(client.id)->vat_validation_status, "not_checked");
}

// The identity is compared after normalising, so de 123.456-789 counts as DE123456789, and a
// change of name alone keeps the check.
TEST_F(ClientViesResetTest, SameIdentityOrUnsavedFieldsChangeNothing) {
  Client client = checked_client();
  client.vat_number = "de 123.456-789";  // the same number, typed differently
  client.name = "Muster GmbH & Co";
  save_client(client);
  EXPECT_EQ(client_model().get(client.id)->vat_validation_status, "valid");

  client = checked_client();
  client.vat_number = "DE000000000";  // in memory only: the save names other fields
  client.name = "Cits";
  // Only name is written, so the changed number in memory reaches neither the stored number nor
  // the check status.
  save_client(client, {"name"});
  Client stored = *client_model().get(client.id);
  EXPECT_EQ(stored.vat_validation_status, "valid");
  EXPECT_EQ(stored.vat_number, "DE123456789");
  EXPECT_EQ(stored.vies_company_name, "MUSTER GMBH");
}

// A manual client loses its check when the number changes, but it keeps its transaction type and
// VAT category.
TEST_F(ClientViesResetTest, ManualClientKeepsItsVatDefaults) {
  Client client = checked_client("manual");
  client.vat_number = "DE987654321";
  save_client(client);
  Client stored = *client_model().get(client.id);
  EXPECT_EQ(stored.vat_validation_status, "not_checked");
  EXPECT_EQ(stored.transaction_vat_type, "manual");
  EXPECT_EQ(stored.default_vat_category, "AE");
}

// A client read from the database carries no in-memory record of which identity was checked, so
// the stored valid reads as not checked until mark_current_vies_identity records it.
TEST_F(ClientViesResetTest, StoredValidStandsForTheIdentityCheckedOnTheObject) {
  Client client = checked_client();
  // Read back without evidence of the check, the stored valid does not stand.
  EXPECT_EQ(effective_vat_validation_status(client), "not_checked");
  EXPECT_EQ(effective_vat_validation_status_display(client), "Nav pārbaudīts");
  mark_current_vies_identity(client);
  // Clearing the cache makes the next call compute the status again from the marked identity.
  client.vies_validity_cache.clear();
  EXPECT_EQ(effective_vat_validation_status(client), "valid");
  EXPECT_EQ(effective_vat_status_badge_class(client), "badge-paid");
  // A save that names only name keeps the mark on the object, so the status still reads valid.
  save_client(client, {"name"});  // the in-memory identity survives a save
  EXPECT_EQ(effective_vat_validation_status(client), "valid");
}

// Export clients stored when their lines were "not subject to VAT" take the
// zero-rated export as their stored default; a hand-set client keeps its own.
class ClientMigrationTest : public testing::MasterDataDb {
 protected:
  // The fixture migrates only up to this clients migration, and the test then runs the rest
  // through registry_.
  ClientMigrationTest() {
    migrate_to_app_ = "clients";
    migrate_to_name_ = "0010_client_client_cp_active_name_idx_and_more";
  }
};

// Rows go in with raw SQL so that they hold the old O category before the remaining migrations
// run; only the export_outside_eu row moves to G, while both keep their rate and reference.
TEST_F(ClientMigrationTest, ExportClientsTakeTheZeroRatedExport) {
  auto company = make_company();
  const auto raw = [&](const char* number, const char* type) {
    db::connection().execute(
        "INSERT INTO clients_client (name, registration_number, created_at, updated_at, "
        "company_profile_id, transaction_vat_type, default_vat_category, default_vat_rate, "
        "default_vat_reference) VALUES ('Pircējs', ?, '2025-05-01 10:00:00', "
        "'2025-05-01 10:00:00', ?, ?, 'O', 0, 'export')",
        number, company.id, type);
    return db::connection().last_insert_rowid();
  };
  const auto exporting = raw("1001", "export_outside_eu");
  const auto manual = raw("1002", "manual");
  db::MigrationRunner(db::connection(), registry_).migrate();
  const auto stored = [](std::int64_t id) {
    const Client c = *client_model().get(id);
    return c.default_vat_category + " " + c.default_vat_rate.to_string() + " " +
           c.default_vat_reference;
  };
  EXPECT_EQ(stored(exporting), "G 0.00 export");
  EXPECT_EQ(stored(manual), "O 0.00 export");
}

}  // namespace
}  // namespace tarvelo::clients
