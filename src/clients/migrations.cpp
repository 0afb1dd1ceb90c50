// The client table clients_client, its unique registration number per
// company and its indexes. The VAT rate is stored x100.
#include "clients/migrations.h"

#include <string>

#include "db/migrations.h"

namespace tarvelo::clients {

void register_clients_migrations(db::MigrationRegistry& registry) {
  registry.add("clients", "0001_initial", R"sql(
CREATE TABLE clients_client (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  name TEXT NOT NULL,
  registration_number TEXT NOT NULL,
  vat_number TEXT NOT NULL DEFAULT '',
  legal_address TEXT NOT NULL DEFAULT '',
  country_code TEXT NOT NULL DEFAULT 'LV',
  email TEXT NOT NULL DEFAULT '',
  phone TEXT NOT NULL DEFAULT '',
  contact_person TEXT NOT NULL DEFAULT '',
  is_active INTEGER NOT NULL DEFAULT 1,
  notes TEXT NOT NULL DEFAULT '',
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  company_profile_id INTEGER NOT NULL
    REFERENCES companies_companyprofile (id) ON DELETE CASCADE
);
CREATE INDEX clients_client_company_profile_id ON clients_client (company_profile_id);
)sql");
  registry.add("clients", "0002_client_client_type", R"sql(
ALTER TABLE clients_client ADD COLUMN client_type TEXT NOT NULL DEFAULT 'legal_person';
)sql");
  registry.add("clients", "0003_client_endpoint_id_client_endpoint_scheme", R"sql(
ALTER TABLE clients_client ADD COLUMN endpoint_id TEXT NOT NULL DEFAULT '';
ALTER TABLE clients_client ADD COLUMN endpoint_scheme TEXT NOT NULL DEFAULT '9939';
)sql");
  registry.add("clients", "0004_client_default_vat_category_client_default_vat_rate_and_more",
               R"sql(
ALTER TABLE clients_client ADD COLUMN default_vat_category TEXT NOT NULL DEFAULT 'S';
ALTER TABLE clients_client ADD COLUMN default_vat_rate INTEGER NOT NULL DEFAULT 2100;
ALTER TABLE clients_client ADD COLUMN default_vat_reference TEXT NOT NULL DEFAULT '';
ALTER TABLE clients_client ADD COLUMN transaction_vat_type TEXT NOT NULL DEFAULT 'domestic';
ALTER TABLE clients_client ADD COLUMN vat_validation_status TEXT NOT NULL DEFAULT 'not_checked';
ALTER TABLE clients_client ADD COLUMN vat_validation_checked_at TEXT NULL;
ALTER TABLE clients_client ADD COLUMN vat_validation_message TEXT NOT NULL DEFAULT '';
ALTER TABLE clients_client ADD COLUMN vies_company_name TEXT NOT NULL DEFAULT '';
ALTER TABLE clients_client ADD COLUMN vies_company_address TEXT NOT NULL DEFAULT '';
)sql");
  registry.add("clients", "0005_client_unique_client_registration_per_company", R"sql(
CREATE UNIQUE INDEX unique_client_registration_per_company
  ON clients_client (company_profile_id, registration_number);
)sql");
  registry.add("clients", "0006_client_delivery_address_and_more", R"sql(
ALTER TABLE clients_client ADD COLUMN delivery_address TEXT NOT NULL DEFAULT '';
ALTER TABLE clients_client ADD COLUMN use_legal_address_as_delivery INTEGER NOT NULL DEFAULT 1;
)sql");
}

void register_clients_later_migrations(db::MigrationRegistry& registry) {
  // Runs after the invoices' and the delivery notes' first steps, so both
  // references are real foreign keys that empty when the document goes.
  registry.add("clients", "0007_vatvalidationevidence", R"sql(
CREATE TABLE clients_vatvalidationevidence (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  check_source TEXT NOT NULL DEFAULT 'manual',
  vat_number TEXT NOT NULL,
  country_code TEXT NOT NULL,
  validation_status TEXT NOT NULL,
  validation_message TEXT NOT NULL DEFAULT '',
  vies_company_name TEXT NOT NULL DEFAULT '',
  vies_company_address TEXT NOT NULL DEFAULT '',
  checked_at TEXT NOT NULL,
  raw_response_json TEXT NOT NULL DEFAULT '{}',
  evidence_json_path TEXT NOT NULL DEFAULT '',
  evidence_pdf_path TEXT NOT NULL DEFAULT '',
  evidence_pdf_sha256 TEXT NOT NULL DEFAULT '',
  created_at TEXT NOT NULL,
  client_id INTEGER NOT NULL REFERENCES clients_client (id) ON DELETE CASCADE,
  created_by_id INTEGER NULL REFERENCES auth_user (id) ON DELETE SET NULL,
  delivery_note_id INTEGER NULL
    REFERENCES delivery_notes_deliverynote (id) ON DELETE SET NULL,
  invoice_id INTEGER NULL REFERENCES invoices_invoice (id) ON DELETE SET NULL
);
CREATE INDEX clients_vatvalidationevidence_client_id ON clients_vatvalidationevidence (client_id);
CREATE INDEX clients_vatvalidationevidence_created_by_id
  ON clients_vatvalidationevidence (created_by_id);
CREATE INDEX clients_vatvalidationevidence_delivery_note_id
  ON clients_vatvalidationevidence (delivery_note_id);
CREATE INDEX clients_vatvalidationevidence_invoice_id ON clients_vatvalidationevidence (invoice_id);
)sql");
  registry.add("clients", "0008_client_einvoice_defaults", R"sql(
ALTER TABLE clients_client ADD COLUMN einvoice_default_buyer_reference TEXT NOT NULL DEFAULT '';
ALTER TABLE clients_client ADD COLUMN einvoice_default_accounting_cost TEXT NOT NULL DEFAULT '';
)sql");
  registry.add("clients", "0009_client_structured_legal_address", R"sql(
ALTER TABLE clients_client ADD COLUMN address_line1 TEXT NOT NULL DEFAULT '';
ALTER TABLE clients_client ADD COLUMN address_line2 TEXT NOT NULL DEFAULT '';
ALTER TABLE clients_client ADD COLUMN postal_code TEXT NOT NULL DEFAULT '';
ALTER TABLE clients_client ADD COLUMN city TEXT NOT NULL DEFAULT '';
ALTER TABLE clients_client ADD COLUMN country_subentity TEXT NOT NULL DEFAULT '';
)sql");
  registry.add("clients", "0010_client_client_cp_active_name_idx_and_more", R"sql(
CREATE INDEX client_cp_active_name_idx ON clients_client (company_profile_id, is_active, name);
CREATE INDEX client_cp_vat_idx ON clients_client (company_profile_id, vat_number);
CREATE INDEX client_cp_country_idx ON clients_client (company_profile_id, country_code);
CREATE INDEX vat_ev_client_checked_idx ON clients_vatvalidationevidence (client_id, checked_at DESC);
CREATE INDEX vat_ev_invoice_checked_idx
  ON clients_vatvalidationevidence (invoice_id, checked_at DESC);
CREATE INDEX vat_ev_dn_checked_idx
  ON clients_vatvalidationevidence (delivery_note_id, checked_at DESC);
CREATE INDEX vat_ev_number_checked_idx
  ON clients_vatvalidationevidence (vat_number, checked_at DESC);
)sql");
  // Export clients' stored defaults as they are derived now: the zero-rated
  // export, not "not subject to VAT"; a client whose VAT is set by hand keeps
  // its own.
  registry.add("clients", "0011_export_clients_zero_rated_export", R"sql(
UPDATE clients_client SET default_vat_category = 'G', default_vat_rate = 0
 WHERE transaction_vat_type = 'export_outside_eu' AND default_vat_category = 'O';
)sql");
  // One value that changes with every write of a client or of its VAT
  // evidence, whichever process or connection makes it: the invoice forms
  // keep their client data until it changes. A new random value each time
  // (not a count) so that a database copied back from a backup never shows
  // again a value whose data a running server has kept.
  std::string version = R"sql(
CREATE TABLE clients_clientdataversion (
  id INTEGER PRIMARY KEY CHECK (id = 1),
  version INTEGER NOT NULL
);
INSERT INTO clients_clientdataversion (id, version) VALUES (1, random());
)sql";
  for (const char* table : {"clients_client", "clients_vatvalidationevidence"})
    for (const char* event : {"INSERT", "UPDATE", "DELETE"})
      version += std::string("CREATE TRIGGER ") + table + "_version_" + event + " AFTER " + event +
                 " ON " + table +
                 " BEGIN UPDATE clients_clientdataversion SET version = random() WHERE id = 1; "
                 "END;\n";
  registry.add("clients", "0012_clientdataversion", version);
}

}  // namespace tarvelo::clients
