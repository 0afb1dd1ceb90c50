// The invoices tables. Amounts are INTEGER minor units (money x100,
// quantities x1000, rates x100); defaults for new rows live in the model
// descriptors, the SQL defaults only fill columns added to existing rows.
// References that must refuse a deletion are plain (NO ACTION) references:
// the application checks them before deleting, and deleting a company still
// removes its clients and documents in one statement.
#include "invoices/migrations/migrations.h"

#include "invoices/migrations/party_copy_migration.h"

#include "db/connection.h"
#include "db/migrations.h"

namespace tarvelo::invoices {

namespace {

// The line table's columns as they stand from 0019 on.
constexpr const char* kLineColumns =
    "id, description, quantity, unit, unit_price, vat_rate, line_subtotal, line_vat, "
    "line_total, created_at, updated_at, invoice_id, vat_category, vat_reference, "
    "vat_reference_custom, unit_code, credit_full_line, credit_new_unit_price, "
    "credit_return_quantity, original_line_id, product_service_id, credit_correction_type, "
    "credit_discount_percent";

// Every index that 0001, 0017, 0018 and 0022 put on the line table, under the same names. Dropping
// the old table in 0023's rebuild drops these with it, so they must be made again. Any later index
// on invoices_invoiceline is not listed here because it runs after 0023.
constexpr const char* kLineIndexes = R"sql(
CREATE INDEX invoices_invoiceline_invoice_id ON invoices_invoiceline (invoice_id);
CREATE INDEX invoices_invoiceline_original_line_id ON invoices_invoiceline (original_line_id);
CREATE INDEX invoices_invoiceline_product_service_id ON invoices_invoiceline (product_service_id);
CREATE INDEX invline_invoice_id_idx ON invoices_invoiceline (invoice_id, id);
CREATE INDEX invline_product_invoice_idx ON invoices_invoiceline (product_service_id, invoice_id);
CREATE INDEX invline_original_invoice_idx ON invoices_invoiceline (original_line_id, invoice_id);
)sql";

// The run step of 0023. It counts before any statement touches the table, so a refusal throws
// while the data is still as it was. Only when the count is zero does it rebuild the table, which
// is how SQLite adds a CHECK constraint: a new table, a copy of the rows, a drop, a rename, then
// the indexes.
void enforce_positive_quantities(db::Connection& conn) {
  // COUNT(*) yields exactly one row even on an empty table, so the count is 0 there. The fallback
  // to 0 only covers query_one giving no row at all.
  auto row = conn.query_one("SELECT COUNT(*) FROM invoices_invoiceline WHERE quantity <= 0");
  const long long count = row ? row->get_int(0) : 0;
  // The MigrationError aborts the step before the rebuild. For example, one line with quantity 0
  // and one with -1000 give count 2, and the message reads "found 2 existing non-positive row(s)".
  if (count > 0) throw db::MigrationError(nonpositive_quantity_refusal(count));
  // The columns, types, defaults and references repeat those the line table has after 0019, plus
  // the named CHECK and a vat_rate default. The self-reference of original_line_id names
  // invoices_invoiceline, which after the rename is this table.
  conn.execute_script(R"sql(
CREATE TABLE invoices_invoiceline__new (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  description TEXT NOT NULL,
  quantity INTEGER NOT NULL,
  unit TEXT NOT NULL,
  unit_price INTEGER NOT NULL,
  vat_rate INTEGER NOT NULL DEFAULT 2100,
  line_subtotal INTEGER NOT NULL,
  line_vat INTEGER NOT NULL,
  line_total INTEGER NOT NULL,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  invoice_id INTEGER NOT NULL REFERENCES invoices_invoice (id) ON DELETE CASCADE,
  vat_category TEXT NOT NULL DEFAULT 'standard',
  vat_reference TEXT NOT NULL DEFAULT '',
  vat_reference_custom TEXT NOT NULL DEFAULT '',
  unit_code TEXT NOT NULL DEFAULT '',
  credit_full_line INTEGER NOT NULL DEFAULT 0,
  credit_new_unit_price INTEGER NULL,
  credit_return_quantity INTEGER NOT NULL DEFAULT 0,
  original_line_id INTEGER NULL REFERENCES invoices_invoiceline (id),
  product_service_id INTEGER NULL
    REFERENCES products_productservice (id) ON DELETE SET NULL,
  credit_correction_type TEXT NOT NULL DEFAULT 'quantity',
  credit_discount_percent INTEGER NULL,
  CONSTRAINT invline_quantity_gt_zero CHECK (quantity > 0)
);
)sql");
  // Both sides name the columns from kLineColumns instead of using SELECT *, so each value lands
  // in the column of the same name rather than the same position. The ids are copied as they are,
  // so original_line_id values still point at the same lines.
  conn.execute_script(std::string("INSERT INTO invoices_invoiceline__new (") + kLineColumns +
                      ") SELECT " + kLineColumns + " FROM invoices_invoiceline;");
  // The old table must be dropped before the rename, because the name has to be free. The drop
  // also takes the old indexes with it.
  conn.execute_script(R"sql(
DROP TABLE invoices_invoiceline;
ALTER TABLE invoices_invoiceline__new RENAME TO invoices_invoiceline;
)sql");
  // The indexes are made only after the rename, so they attach to the table under its final name.
  conn.execute_script(kLineIndexes);
}

}  // namespace

// The message can say nothing was changed because enforce_positive_quantities throws it before the
// rebuild starts. `count` is the number of lines with a quantity of 0 or less.
std::string nonpositive_quantity_refusal(long long count) {
  return "Cannot enforce invoice line quantity > 0: found " + std::to_string(count) +
         " existing non-positive row(s). No data was changed; resolve them under a separately "
         "approved data-remediation decision.";
}

// Registers 0001 to 0021 in name order. Each add takes the application, the step name and the SQL
// script the step runs.
void register_invoices_migrations(db::MigrationRegistry& registry) {
  // The client reference has no ON DELETE clause, so it is a plain reference. Deleting a company
  // profile cascades to its documents, and deleting a document cascades to its lines.
  registry.add("invoices", "0001_initial", R"sql(
CREATE TABLE invoices_invoice (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  invoice_number TEXT NOT NULL,
  issue_date TEXT NOT NULL,
  due_date TEXT NOT NULL,
  currency TEXT NOT NULL DEFAULT 'EUR',
  status TEXT NOT NULL DEFAULT 'draft',
  subtotal INTEGER NOT NULL DEFAULT 0,
  vat_total INTEGER NOT NULL DEFAULT 0,
  total INTEGER NOT NULL DEFAULT 0,
  notes TEXT NOT NULL DEFAULT '',
  pdf_file TEXT NOT NULL DEFAULT '',
  xml_file TEXT NOT NULL DEFAULT '',
  xml_validation_status TEXT NOT NULL DEFAULT '',
  xml_validation_errors TEXT NOT NULL DEFAULT '',
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  client_id INTEGER NOT NULL REFERENCES clients_client (id),
  company_profile_id INTEGER NOT NULL
    REFERENCES companies_companyprofile (id) ON DELETE CASCADE
);
CREATE INDEX invoices_invoice_client_id ON invoices_invoice (client_id);
CREATE INDEX invoices_invoice_company_profile_id ON invoices_invoice (company_profile_id);
CREATE TABLE invoices_invoiceline (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  description TEXT NOT NULL,
  quantity INTEGER NOT NULL,
  unit TEXT NOT NULL,
  unit_price INTEGER NOT NULL,
  vat_rate INTEGER NOT NULL,
  line_subtotal INTEGER NOT NULL,
  line_vat INTEGER NOT NULL,
  line_total INTEGER NOT NULL,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  invoice_id INTEGER NOT NULL REFERENCES invoices_invoice (id) ON DELETE CASCADE
);
CREATE INDEX invoices_invoiceline_invoice_id ON invoices_invoiceline (invoice_id);
)sql");
  // The due date becomes optional: SQLite rebuilds the table for that.
  registry.add("invoices", "0002_invoiceline_vat_category_invoiceline_vat_reference_and_more",
               R"sql(
ALTER TABLE invoices_invoiceline ADD COLUMN vat_category TEXT NOT NULL DEFAULT 'standard';
ALTER TABLE invoices_invoiceline ADD COLUMN vat_reference TEXT NOT NULL DEFAULT '';
ALTER TABLE invoices_invoiceline ADD COLUMN vat_reference_custom TEXT NOT NULL DEFAULT '';
CREATE TABLE invoices_invoice__new (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  invoice_number TEXT NOT NULL,
  issue_date TEXT NOT NULL,
  due_date TEXT NULL,
  currency TEXT NOT NULL DEFAULT 'EUR',
  status TEXT NOT NULL DEFAULT 'draft',
  subtotal INTEGER NOT NULL DEFAULT 0,
  vat_total INTEGER NOT NULL DEFAULT 0,
  total INTEGER NOT NULL DEFAULT 0,
  notes TEXT NOT NULL DEFAULT '',
  pdf_file TEXT NOT NULL DEFAULT '',
  xml_file TEXT NOT NULL DEFAULT '',
  xml_validation_status TEXT NOT NULL DEFAULT '',
  xml_validation_errors TEXT NOT NULL DEFAULT '',
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  client_id INTEGER NOT NULL REFERENCES clients_client (id),
  company_profile_id INTEGER NOT NULL
    REFERENCES companies_companyprofile (id) ON DELETE CASCADE
);
INSERT INTO invoices_invoice__new SELECT * FROM invoices_invoice;
DROP TABLE invoices_invoice;
ALTER TABLE invoices_invoice__new RENAME TO invoices_invoice;
CREATE INDEX invoices_invoice_client_id ON invoices_invoice (client_id);
CREATE INDEX invoices_invoice_company_profile_id ON invoices_invoice (company_profile_id);
)sql");
  // An empty script: this step records its name in the history and changes no table. The same
  // holds for 0011, 0013 and 0020.
  registry.add("invoices", "0003_alter_invoice_status", "");
  // Existing documents get a NULL xml_generated_at and an empty unit_code. Those whose XML status
  // is empty are set to 'not_generated', which leaves documents with any other status as they
  // were.
  registry.add("invoices", "0004_invoice_xml_generated_at_invoiceline_unit_code_and_more", R"sql(
ALTER TABLE invoices_invoice ADD COLUMN xml_generated_at TEXT NULL;
ALTER TABLE invoices_invoiceline ADD COLUMN unit_code TEXT NOT NULL DEFAULT '';
-- set_default_xml_status
UPDATE invoices_invoice SET xml_validation_status = 'not_generated'
 WHERE xml_validation_status IS NULL OR xml_validation_status = '';
)sql");
  // Only the two statuses named here become 'prepared'; every other status stays as stored.
  registry.add("invoices", "0005_alter_invoice_status", R"sql(
-- move_legacy_xml_business_statuses
UPDATE invoices_invoice SET status = 'prepared' WHERE status IN ('xml_valid', 'xml_invalid');
)sql");
  // snapshot_invoice_bank_accounts: the company's first active account in
  // the account order of the time (default first, then label, then id), so a
  // default active account wins; without one, the profile's bank details.
  registry.add("invoices", "0006_invoice_bank_account_invoice_bank_account_label_and_more", R"sql(
ALTER TABLE invoices_invoice ADD COLUMN bank_account_id INTEGER NULL
  REFERENCES companies_companybankaccount (id) ON DELETE SET NULL;
ALTER TABLE invoices_invoice ADD COLUMN bank_account_label TEXT NOT NULL DEFAULT '';
ALTER TABLE invoices_invoice ADD COLUMN bank_iban TEXT NOT NULL DEFAULT '';
ALTER TABLE invoices_invoice ADD COLUMN bank_name TEXT NOT NULL DEFAULT '';
ALTER TABLE invoices_invoice ADD COLUMN bank_swift TEXT NOT NULL DEFAULT '';
CREATE INDEX invoices_invoice_bank_account_id ON invoices_invoice (bank_account_id);
UPDATE invoices_invoice SET bank_account_id = (
  SELECT a.id FROM companies_companybankaccount a
   WHERE a.company_profile_id = invoices_invoice.company_profile_id AND a.is_active
   ORDER BY a.is_default DESC, a.label, a.id LIMIT 1);
UPDATE invoices_invoice SET
  bank_account_label = (SELECT label FROM companies_companybankaccount a
                         WHERE a.id = invoices_invoice.bank_account_id),
  bank_name = (SELECT bank_name FROM companies_companybankaccount a
                WHERE a.id = invoices_invoice.bank_account_id),
  bank_iban = (SELECT iban FROM companies_companybankaccount a
                WHERE a.id = invoices_invoice.bank_account_id),
  bank_swift = (SELECT swift FROM companies_companybankaccount a
                 WHERE a.id = invoices_invoice.bank_account_id)
 WHERE bank_account_id IS NOT NULL;
UPDATE invoices_invoice SET
  bank_account_label = COALESCE((SELECT NULLIF(p.bank_name, '') FROM companies_companyprofile p
                                  WHERE p.id = invoices_invoice.company_profile_id),
                                'Uzņēmuma konts'),
  bank_name = COALESCE((SELECT p.bank_name FROM companies_companyprofile p
                         WHERE p.id = invoices_invoice.company_profile_id), ''),
  bank_iban = COALESCE((SELECT p.iban FROM companies_companyprofile p
                         WHERE p.id = invoices_invoice.company_profile_id), ''),
  bank_swift = ''
 WHERE bank_account_id IS NULL;
)sql");
  // One sequence row per company and date, whose last_number can never drop below 0. Creating the
  // unique index on invoices_invoice fails, and with it this step, if two existing documents of
  // one company share an invoice number.
  registry.add("invoices", "0007_invoicenumbersequence_and_more", R"sql(
CREATE TABLE invoices_invoicenumbersequence (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  date TEXT NOT NULL,
  last_number INTEGER NOT NULL DEFAULT 0 CHECK (last_number >= 0),
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  company_profile_id INTEGER NOT NULL
    REFERENCES companies_companyprofile (id) ON DELETE CASCADE
);
CREATE INDEX invoices_invoicenumbersequence_company_profile_id
  ON invoices_invoicenumbersequence (company_profile_id);
CREATE UNIQUE INDEX unique_invoice_sequence_per_company_date
  ON invoices_invoicenumbersequence (company_profile_id, date);
CREATE UNIQUE INDEX unique_invoice_number_per_company
  ON invoices_invoice (company_profile_id, invoice_number);
)sql");
  // Each of the three JSON columns is checked with json_valid, so an insert of malformed JSON
  // fails. The defaults are an empty object or an empty list. A document's runs are deleted with
  // it.
  registry.add("invoices", "0008_invoicexmlvalidationrun", R"sql(
CREATE TABLE invoices_invoicexmlvalidationrun (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  xml_file TEXT NOT NULL DEFAULT '',
  validation_result TEXT NOT NULL DEFAULT '{}' CHECK (json_valid(validation_result)),
  errors TEXT NOT NULL DEFAULT '[]' CHECK (json_valid(errors)),
  warnings TEXT NOT NULL DEFAULT '[]' CHECK (json_valid(warnings)),
  generated_at TEXT NULL,
  created_at TEXT NOT NULL,
  invoice_id INTEGER NOT NULL REFERENCES invoices_invoice (id) ON DELETE CASCADE
);
CREATE INDEX invoices_invoicexmlvalidationrun_invoice_id
  ON invoices_invoicexmlvalidationrun (invoice_id);
)sql");
  // Every document that exists when this runs gets the type 'invoice' through the column default.
  registry.add("invoices", "0009_invoice_document_type", R"sql(
ALTER TABLE invoices_invoice ADD COLUMN document_type TEXT NOT NULL DEFAULT 'invoice';
)sql");
  // The index must be dropped first because the new one replaces it under a different name. With
  // document_type in the key, each type keeps its own sequence per company and date. Existing
  // sequence rows get 'invoice', so the old (company, date) uniqueness carries over to the new
  // index.
  registry.add(
      "invoices",
      "0010_remove_invoicenumbersequence_unique_invoice_sequence_per_company_date_and_more",
      R"sql(
DROP INDEX unique_invoice_sequence_per_company_date;
ALTER TABLE invoices_invoicenumbersequence
  ADD COLUMN document_type TEXT NOT NULL DEFAULT 'invoice';
CREATE UNIQUE INDEX unique_invoice_sequence_per_company_date_type
  ON invoices_invoicenumbersequence (company_profile_id, date, document_type);
)sql");
  registry.add("invoices", "0011_alter_invoice_status", "");
  // One-to-one: at most one advance invoice names a final invoice.
  registry.add("invoices", "0012_invoice_converted_invoice", R"sql(
ALTER TABLE invoices_invoice ADD COLUMN converted_invoice_id INTEGER NULL
  REFERENCES invoices_invoice (id) ON DELETE SET NULL;
CREATE UNIQUE INDEX invoices_invoice_converted_invoice_id
  ON invoices_invoice (converted_invoice_id);
)sql");
  registry.add("invoices", "0013_alter_invoice_converted_invoice_and_more", "");
  // Existing documents receive 'classic_latvian' through the column default.
  registry.add("invoices", "0014_invoice_selected_template", R"sql(
ALTER TABLE invoices_invoice ADD COLUMN selected_template TEXT NOT NULL DEFAULT 'classic_latvian';
)sql");
  // Only rows still holding 'classic_lv' change; documents with any other template are not
  // touched.
  registry.add("invoices", "0015_normalize_classic_lv_template", R"sql(
-- normalize_classic_lv_template
UPDATE invoices_invoice SET selected_template = 'classic_latvian'
 WHERE selected_template = 'classic_lv';
)sql");
  // original_invoice_id is a plain reference with no ON DELETE action. Existing documents get NULL
  // there and empty credit reasons.
  registry.add("invoices", "0016_credit_invoice_foundation", R"sql(
ALTER TABLE invoices_invoice ADD COLUMN credit_reason TEXT NOT NULL DEFAULT '';
ALTER TABLE invoices_invoice ADD COLUMN credit_reason_other TEXT NOT NULL DEFAULT '';
ALTER TABLE invoices_invoice ADD COLUMN original_invoice_id INTEGER NULL
  REFERENCES invoices_invoice (id);
CREATE INDEX invoices_invoice_original_invoice_id ON invoices_invoice (original_invoice_id);
)sql");
  // credit_full_line is stored as an INTEGER and defaults to 0. original_line_id refers to another
  // row of the same line table as a plain reference, and it is indexed for lookups by that line.
  registry.add("invoices", "0017_credit_line_calculation_fields", R"sql(
ALTER TABLE invoices_invoiceline ADD COLUMN credit_full_line INTEGER NOT NULL DEFAULT 0;
ALTER TABLE invoices_invoiceline ADD COLUMN credit_new_unit_price INTEGER NULL;
ALTER TABLE invoices_invoiceline ADD COLUMN credit_return_quantity INTEGER NOT NULL DEFAULT 0;
ALTER TABLE invoices_invoiceline ADD COLUMN original_line_id INTEGER NULL
  REFERENCES invoices_invoiceline (id);
CREATE INDEX invoices_invoiceline_original_line_id ON invoices_invoiceline (original_line_id);
)sql");
  // Deleting a product or service sets the link of its lines to NULL and keeps the lines
  // themselves.
  registry.add("invoices", "0018_invoiceline_product_service", R"sql(
ALTER TABLE invoices_invoiceline ADD COLUMN product_service_id INTEGER NULL
  REFERENCES products_productservice (id) ON DELETE SET NULL;
CREATE INDEX invoices_invoiceline_product_service_id
  ON invoices_invoiceline (product_service_id);
)sql");
  // Existing lines take the correction type 'quantity' and a NULL discount percent.
  registry.add("invoices", "0019_credit_line_correction_type", R"sql(
ALTER TABLE invoices_invoiceline
  ADD COLUMN credit_correction_type TEXT NOT NULL DEFAULT 'quantity';
ALTER TABLE invoices_invoiceline ADD COLUMN credit_discount_percent INTEGER NULL;
)sql");
  registry.add("invoices", "0020_add_damaged_goods_credit_reason", "");
  // UNIQUE on invoice_id allows at most one metadata row per document, and that row is deleted
  // with its document.
  registry.add("invoices", "0021_invoice_einvoice_metadata", R"sql(
CREATE TABLE invoices_invoiceeinvoicemetadata (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  buyer_reference TEXT NOT NULL DEFAULT '',
  order_reference TEXT NOT NULL DEFAULT '',
  contract_reference TEXT NOT NULL DEFAULT '',
  project_reference TEXT NOT NULL DEFAULT '',
  accounting_cost TEXT NOT NULL DEFAULT '',
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  invoice_id INTEGER NOT NULL UNIQUE REFERENCES invoices_invoice (id) ON DELETE CASCADE
);
)sql");
}

// Registers 0022 to 0028 in name order, as the second part of the history.
void register_invoices_later_migrations(db::MigrationRegistry& registry) {
  // Indexes only; no data changes. The three invline indexes are the ones kLineIndexes repeats
  // after 0023's rebuild.
  registry.add("invoices", "0022_invoice_inv_cp_type_issue_idx_and_more", R"sql(
CREATE INDEX inv_cp_type_issue_idx
  ON invoices_invoice (company_profile_id, document_type, issue_date DESC);
CREATE INDEX inv_cp_type_status_idx ON invoices_invoice (company_profile_id, document_type, status);
CREATE INDEX inv_cp_status_due_idx ON invoices_invoice (company_profile_id, status, due_date);
CREATE INDEX inv_cp_created_idx ON invoices_invoice (company_profile_id, created_at DESC);
CREATE INDEX inv_type_status_idx ON invoices_invoice (document_type, status);
CREATE INDEX inv_xml_status_idx ON invoices_invoice (xml_validation_status);
CREATE INDEX invline_invoice_id_idx ON invoices_invoiceline (invoice_id, id);
CREATE INDEX invline_product_invoice_idx ON invoices_invoiceline (product_service_id, invoice_id);
CREATE INDEX invline_original_invoice_idx ON invoices_invoiceline (original_line_id, invoice_id);
CREATE INDEX invxml_invoice_created_idx
  ON invoices_invoicexmlvalidationrun (invoice_id, created_at DESC);
)sql");
  // reject_existing_nonpositive_quantities, then the check constraint (a
  // table rebuild in SQLite).
  db::Migration check;
  // 0023 is registered as a Migration with a run function rather than an SQL script, because it
  // must count the offending lines and throw before changing anything.
  check.app = "invoices";
  check.name = "0023_alter_invoiceline_quantity_and_more";
  // The registry calls enforce_positive_quantities on the migration's connection.
  check.run = enforce_positive_quantities;
  registry.add(std::move(check));
  // The list's order (newest issue date, newest creation, id), so a late page
  // is read from the index instead of sorting every row.
  registry.add("invoices", "0024_invoice_inv_issue_created_idx", R"sql(
CREATE INDEX inv_issue_created_idx ON invoices_invoice (issue_date DESC, created_at DESC, id);
)sql");
  // Covering indexes of the dashboard and the reports: a period's documents
  // in issue-date order with every column their figures read (so the
  // dashboard groups and the reports split them without touching the wide
  // table rows), revenue per client, the newest documents, and a
  // document's lines with what the sales report sums.
  registry.add("invoices", "0025_report_covering_indexes", R"sql(
CREATE INDEX inv_report_idx ON invoices_invoice (document_type, issue_date, status, due_date,
  total, client_id, xml_validation_status, created_at, invoice_number);
CREATE INDEX inv_type_client_idx ON invoices_invoice (document_type, client_id, status, total);
CREATE INDEX inv_created_issue_idx ON invoices_invoice (created_at, issue_date);
CREATE INDEX invline_report_idx ON invoices_invoiceline (invoice_id, product_service_id,
  quantity, line_total, vat_rate, unit, description);
)sql");
  // The payment fact, apart from the credit state. Where the database can
  // tell, existing invoices keep it: a paid invoice (recorded at its last
  // change, the status change that made it paid) and a final invoice made
  // from a paid advance invoice (recorded when that one was converted).
  registry.add("invoices", "0026_invoice_paid_at", R"sql(
ALTER TABLE invoices_invoice ADD COLUMN paid_at TEXT NULL;
UPDATE invoices_invoice SET paid_at = updated_at
  WHERE document_type = 'invoice' AND status = 'paid';
UPDATE invoices_invoice SET paid_at = (
    SELECT p.updated_at FROM invoices_invoice p
    WHERE p.converted_invoice_id = invoices_invoice.id AND p.document_type = 'proforma'
      AND p.status = 'converted')
  WHERE document_type = 'invoice' AND paid_at IS NULL AND status <> 'cancelled'
    AND id IN (SELECT converted_invoice_id FROM invoices_invoice
               WHERE document_type = 'proforma' AND status = 'converted'
                 AND converted_invoice_id IS NOT NULL);
)sql");
  // Stored PDF and XML made before the document's last change.
  registry.add("invoices", "0027_invoice_files_out_of_date", R"sql(
ALTER TABLE invoices_invoice ADD COLUMN pdf_out_of_date INTEGER NOT NULL DEFAULT 0;
ALTER TABLE invoices_invoice ADD COLUMN xml_out_of_date INTEGER NOT NULL DEFAULT 0;
)sql");
  // What an issued document printed of its seller and buyer (issued_parties.h).
  db::Migration parties;
  // 0028 needs a run function as well, because its first copies build json_object over whatever
  // columns the company and client tables have when it runs.
  parties.app = "invoices";
  parties.name = "0028_invoice_issued_parties";
  // create_issued_parties creates the table and its two triggers, then copies the parties of the
  // documents that counted as issued, only for those without a copy yet.
  parties.run = create_issued_parties;
  registry.add(std::move(parties));
}

}  // namespace tarvelo::invoices
