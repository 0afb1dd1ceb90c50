// The companies tables: companies_companyprofile and
// companies_companybankaccount. Decimal-free; texts default to "" so that
// optional fields are never NULL.
#include "companies/migrations.h"

#include "db/migrations.h"

namespace tarvelo::companies {

// Each migration is added under the "companies" app with its name and SQL script. Every later
// script builds on an earlier one: 0002, 0003, 0006 and 0007 alter the table from 0001, the data
// step of 0004 reads its iban and bank_name, and 0005 indexes the table 0004 creates.
void register_companies_migrations(db::MigrationRegistry& registry) {
  // name, registration_number, email and both timestamps have no default, so every insert must
  // supply them; the other texts fall back to '' or to the fixed 'LV', 'REK' and 'EUR'.
  registry.add("companies", "0001_initial", R"sql(
CREATE TABLE companies_companyprofile (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  name TEXT NOT NULL,
  registration_number TEXT NOT NULL,
  vat_number TEXT NOT NULL DEFAULT '',
  legal_address TEXT NOT NULL DEFAULT '',
  country_code TEXT NOT NULL DEFAULT 'LV',
  email TEXT NOT NULL,
  phone TEXT NOT NULL DEFAULT '',
  iban TEXT NOT NULL DEFAULT '',
  bank_name TEXT NOT NULL DEFAULT '',
  invoice_prefix TEXT NOT NULL DEFAULT 'REK',
  default_currency TEXT NOT NULL DEFAULT 'EUR',
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL
);
)sql");
  // The logo is kept as a stored name under the media folder, and '' means no logo, which is what
  // the company page tests with logo.empty().
  registry.add("companies", "0002_companyprofile_logo", R"sql(
ALTER TABLE companies_companyprofile ADD COLUMN logo TEXT NOT NULL DEFAULT '';
)sql");
  // A NOT NULL column added to a table that already has rows needs a default, and each existing
  // profile is given that default: endpoint_id '' and endpoint_scheme '9939'.
  registry.add("companies", "0003_companyprofile_endpoint_id_and_more", R"sql(
ALTER TABLE companies_companyprofile ADD COLUMN endpoint_id TEXT NOT NULL DEFAULT '';
ALTER TABLE companies_companyprofile ADD COLUMN endpoint_scheme TEXT NOT NULL DEFAULT '9939';
)sql");
  // The profile's IBAN becomes optional (it is now a copy of the default
  // account); a profile that had one gets it as its first, default account.
  registry.add("companies", "0004_alter_companyprofile_iban_companybankaccount", R"sql(
CREATE TABLE companies_companybankaccount (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  company_profile_id INTEGER NOT NULL
    REFERENCES companies_companyprofile (id) ON DELETE CASCADE,
  label TEXT NOT NULL,
  bank_name TEXT NOT NULL,
  iban TEXT NOT NULL,
  swift TEXT NOT NULL DEFAULT '',
  is_default INTEGER NOT NULL DEFAULT 0,
  is_active INTEGER NOT NULL DEFAULT 1,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL
);
CREATE INDEX companies_companybankaccount_company_profile_id
  ON companies_companybankaccount (company_profile_id);
INSERT INTO companies_companybankaccount
  (company_profile_id, label, bank_name, iban, swift, is_default, is_active,
   created_at, updated_at)
SELECT p.id,
       CASE WHEN COALESCE(p.bank_name, '') <> '' THEN p.bank_name ELSE 'Uzņēmuma konts' END,
       COALESCE(p.bank_name, ''), p.iban, '', 1, 1,
       strftime('%Y-%m-%d %H:%M:%S', 'now'), strftime('%Y-%m-%d %H:%M:%S', 'now')
  FROM companies_companyprofile p
 WHERE COALESCE(p.iban, '') <> ''
   AND NOT EXISTS (SELECT 1 FROM companies_companybankaccount a
                    WHERE a.company_profile_id = p.id)
 ORDER BY p.id;
)sql");
  // The partial unique index allows any number of non-default accounts per profile but at most one
  // with is_default set. A second default account for the same company_profile_id fails the
  // insert. The data step of 0004 gives a profile an account only when it has none, so the rows
  // present when the index is built already obey it.
  registry.add("companies", "0005_alter_companyprofile_logo_and_more", R"sql(
CREATE UNIQUE INDEX unique_default_bank_account_per_company
  ON companies_companybankaccount (company_profile_id) WHERE is_default;
)sql");
  // Existing profiles get an empty goods_issuer_name.
  registry.add("companies", "0006_companyprofile_goods_issuer_name", R"sql(
ALTER TABLE companies_companyprofile ADD COLUMN goods_issuer_name TEXT NOT NULL DEFAULT '';
)sql");
  // Only five columns are added because country_code exists since 0001. Existing rows get empty
  // address_line1 and city, so they count as unstructured and keep their free-text legal_address
  // until both are filled in.
  registry.add("companies", "0007_companyprofile_structured_legal_address", R"sql(
ALTER TABLE companies_companyprofile ADD COLUMN address_line1 TEXT NOT NULL DEFAULT '';
ALTER TABLE companies_companyprofile ADD COLUMN address_line2 TEXT NOT NULL DEFAULT '';
ALTER TABLE companies_companyprofile ADD COLUMN postal_code TEXT NOT NULL DEFAULT '';
ALTER TABLE companies_companyprofile ADD COLUMN city TEXT NOT NULL DEFAULT '';
ALTER TABLE companies_companyprofile ADD COLUMN country_subentity TEXT NOT NULL DEFAULT '';
)sql");
}

}  // namespace tarvelo::companies
