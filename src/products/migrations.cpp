// The products table: products_productservice. Amounts are INTEGER minor
// units (price x100, rate x100); texts default to "" so optional fields are
// never NULL. Item types (goods, service) and VAT categories (standard,
// reduced, zero, exempt, reverse_charge, non_taxable) are checked by the
// model, not by the schema.
#include "products/migrations.h"

#include <string>

#include "db/migrations.h"

namespace tarvelo::products {

void register_products_migrations(db::MigrationRegistry& registry) {
  registry.add("products", "0001_initial", R"sql(
CREATE TABLE products_productservice (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  item_type TEXT NOT NULL DEFAULT 'service',
  code TEXT NOT NULL DEFAULT '',
  name TEXT NOT NULL,
  description TEXT NOT NULL DEFAULT '',
  unit TEXT NOT NULL,
  unit_code TEXT NOT NULL DEFAULT '',
  default_unit_price INTEGER NOT NULL DEFAULT 0,
  default_vat_rate INTEGER NOT NULL DEFAULT 2100,
  default_vat_category TEXT NOT NULL DEFAULT 'standard',
  default_vat_reference TEXT NOT NULL DEFAULT '',
  default_vat_reference_custom TEXT NOT NULL DEFAULT '',
  is_active INTEGER NOT NULL DEFAULT 1,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  company_profile_id INTEGER NOT NULL
    REFERENCES companies_companyprofile (id) ON DELETE CASCADE
);
CREATE INDEX products_productservice_company_profile_id
  ON products_productservice (company_profile_id);
)sql");
  registry.add("products", "0002_productservice_prod_cp_type_active_name_idx_and_more", R"sql(
CREATE INDEX prod_cp_type_active_name_idx
  ON products_productservice (company_profile_id, item_type, is_active, name);
CREATE INDEX prod_cp_code_idx ON products_productservice (company_profile_id, code);
)sql");
  // The catalogue page lists a company's goods or services, active and
  // inactive alike, by name and code: this index hands them over in that
  // order, so a page of a long catalogue reads only its own rows.
  registry.add("products", "0003_productservice_prod_cp_type_name_code_idx", R"sql(
CREATE INDEX prod_cp_type_name_code_idx
  ON products_productservice (company_profile_id, item_type, name, code);
)sql");
  // One value that changes with every write of an item, whichever process or
  // connection makes it: the invoice forms keep their catalogue data until
  // it changes. A new random value each time (not a count) so that a
  // database copied back from a backup never shows again a value whose data
  // a running server has kept.
  std::string version = R"sql(
CREATE TABLE products_catalogueversion (
  id INTEGER PRIMARY KEY CHECK (id = 1),
  version INTEGER NOT NULL
);
INSERT INTO products_catalogueversion (id, version) VALUES (1, random());
)sql";
  for (const char* event : {"INSERT", "UPDATE", "DELETE"})
    version += std::string("CREATE TRIGGER products_productservice_version_") + event + " AFTER " +
               event +
               " ON products_productservice BEGIN UPDATE products_catalogueversion SET version = "
               "random() WHERE id = 1; END;\n";
  registry.add("products", "0004_catalogueversion", version);
}

}  // namespace tarvelo::products
