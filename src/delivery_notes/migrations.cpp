// The delivery-note tables. Amounts are INTEGER minor units (money x100,
// quantities x1000); defaults for new rows live in the model descriptors.
// References that must refuse a deletion (client, invoices, invoice lines)
// are plain references, checked by the application before it deletes; the
// company takes its notes with it.
#include "delivery_notes/migrations.h"

#include "db/connection.h"
#include "db/migrations.h"

namespace tarvelo::delivery_notes {

namespace {

// The same text serves as the INSERT target list and the SELECT list, so the columns pair up by
// name and never by position. It must name every column of the line table; an omitted column would
// get its default in the rebuilt table instead of the row's value.
constexpr const char* kLineColumns =
    "id, line_number, sort_order, description, quantity, unit, unit_code, unit_price, "
    "line_total, line_vat, notes, product_service_code_snapshot, product_service_type_snapshot, "
    "created_at, updated_at, delivery_note_id, source_invoice_line_id, product_service_id";

// Dropping the old table drops its indexes. These are the indexes created by 0001 and 0003,
// recreated under the same names once the rebuilt table has taken the old name.
constexpr const char* kLineIndexes = R"sql(
CREATE INDEX delivery_notes_deliverynoteline_delivery_note_id
  ON delivery_notes_deliverynoteline (delivery_note_id);
CREATE INDEX delivery_notes_deliverynoteline_source_invoice_line_id
  ON delivery_notes_deliverynoteline (source_invoice_line_id);
CREATE INDEX delivery_notes_deliverynoteline_product_service_id
  ON delivery_notes_deliverynoteline (product_service_id);
CREATE INDEX dnline_note_sort_idx ON delivery_notes_deliverynoteline (delivery_note_id, sort_order, id);
CREATE INDEX dnline_source_line_idx ON delivery_notes_deliverynoteline (source_invoice_line_id, id);
CREATE INDEX dnline_product_idx ON delivery_notes_deliverynoteline (product_service_id, id);
)sql";

// The line table as it stands from 0004 on (with the quantity check).
constexpr const char* kCheckedLineTable = R"sql(
CREATE TABLE delivery_notes_deliverynoteline__new (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  line_number INTEGER NOT NULL CHECK (line_number >= 0),
  sort_order INTEGER NOT NULL DEFAULT 0 CHECK (sort_order >= 0),
  description TEXT NOT NULL,
  quantity INTEGER NOT NULL,
  unit TEXT NOT NULL,
  unit_code TEXT NOT NULL DEFAULT '',
  unit_price INTEGER NOT NULL,
  line_total INTEGER NOT NULL,
  line_vat INTEGER NOT NULL DEFAULT 0,
  notes TEXT NOT NULL DEFAULT '',
  product_service_code_snapshot TEXT NOT NULL DEFAULT '',
  product_service_type_snapshot TEXT NOT NULL DEFAULT '',
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  delivery_note_id INTEGER NOT NULL
    REFERENCES delivery_notes_deliverynote (id) ON DELETE CASCADE,
  source_invoice_line_id INTEGER NOT NULL REFERENCES invoices_invoiceline (id),
  product_service_id INTEGER NULL
    REFERENCES products_productservice (id) ON DELETE SET NULL,
  CONSTRAINT dnline_quantity_gt_zero CHECK (quantity > 0)
);
)sql";

// SQLite's ALTER TABLE cannot add a CHECK constraint, so the table is rebuilt in these steps:
// create __new with dnline_quantity_gt_zero, copy the rows, drop the old table, rename __new and
// recreate the indexes. The order matters, because the indexes can only be created after the
// rename frees their names.
void enforce_positive_line_quantities(db::Connection& conn) {
  // Non-positive rows are counted before any change. Such a row would make the copy fail on the
  // new check partway through, so the refusal comes while the schema is still untouched.
  auto row =
      conn.query_one("SELECT COUNT(*) FROM delivery_notes_deliverynoteline WHERE quantity <= 0");
  // When no row comes back the count is treated as 0 and the rebuild goes ahead.
  const long long count = row ? row->get_int(0) : 0;
  // With three lines of quantity 0 or less, the message reads "... found 3 existing non-positive
  // row(s) ...".
  if (count > 0) throw db::MigrationError(nonpositive_line_quantity_refusal(count));
  conn.execute_script(kCheckedLineTable);
  // The copy includes id, so every line keeps its id. References to lines from other tables stay
  // valid, and AUTOINCREMENT continues above the copied ids.
  conn.execute_script(std::string("INSERT INTO delivery_notes_deliverynoteline__new (") +
                      kLineColumns + ") SELECT " + kLineColumns +
                      " FROM delivery_notes_deliverynoteline;");
  // Dropping the old table only after the copy keeps the rows in one of the two tables at each
  // step.
  conn.execute_script(R"sql(
DROP TABLE delivery_notes_deliverynoteline;
ALTER TABLE delivery_notes_deliverynoteline__new RENAME TO delivery_notes_deliverynoteline;
)sql");
  conn.execute_script(kLineIndexes);
}

}  // namespace

// The message names the count and states that nothing was changed, so whoever runs the migrations
// knows the data must be corrected before 0004 can pass.
std::string nonpositive_line_quantity_refusal(long long count) {
  return "Cannot enforce delivery note line quantity > 0: found " + std::to_string(count) +
         " existing non-positive row(s). No data was changed; resolve them under a separately "
         "approved data-remediation decision.";
}

// 0001 creates both tables. Notes go with their company (CASCADE) and lines go with their note
// (CASCADE). Removing a catalogue item empties product_service_id (SET NULL). Client, invoice and
// invoice-line references carry no ON DELETE action. The unique index allows a note number once
// per company.
void register_delivery_notes_migrations(db::MigrationRegistry& registry) {
  // line_vat keeps each line's VAT as it was when the note was made, so the
  // printed net, VAT and total always come from one set of figures.
  registry.add("delivery_notes", "0001_initial", R"sql(
CREATE TABLE delivery_notes_deliverynote (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  number TEXT NOT NULL,
  date TEXT NOT NULL,
  business_description TEXT NOT NULL DEFAULT 'Precu piegade klientam',
  status TEXT NOT NULL DEFAULT 'draft',
  pdf_variant TEXT NOT NULL DEFAULT 'priced',
  pdf_file TEXT NOT NULL DEFAULT '',
  pdf_generated_at TEXT NULL,
  issued_at TEXT NULL,
  signed_at TEXT NULL,
  cancelled_at TEXT NULL,
  sender_name TEXT NOT NULL,
  sender_registration_number TEXT NOT NULL,
  sender_vat_number TEXT NOT NULL DEFAULT '',
  sender_legal_address TEXT NOT NULL,
  sender_email TEXT NOT NULL DEFAULT '',
  sender_phone TEXT NOT NULL DEFAULT '',
  issue_place_address TEXT NOT NULL DEFAULT '',
  receiver_name TEXT NOT NULL,
  receiver_registration_number TEXT NOT NULL,
  receiver_vat_number TEXT NOT NULL DEFAULT '',
  receiver_legal_address TEXT NOT NULL,
  receiver_email TEXT NOT NULL DEFAULT '',
  receiver_phone TEXT NOT NULL DEFAULT '',
  receiver_contact_person TEXT NOT NULL DEFAULT '',
  receiving_place_address TEXT NOT NULL DEFAULT '',
  delivery_address TEXT NOT NULL DEFAULT '',
  transport_info TEXT NOT NULL DEFAULT '',
  responsible_person TEXT NOT NULL DEFAULT '',
  issued_by_name TEXT NOT NULL DEFAULT '',
  received_by_name TEXT NOT NULL DEFAULT '',
  notes TEXT NOT NULL DEFAULT '',
  related_invoice_number_snapshot TEXT NOT NULL,
  related_proforma_number_snapshot TEXT NOT NULL DEFAULT '',
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  client_id INTEGER NOT NULL REFERENCES clients_client (id),
  company_profile_id INTEGER NOT NULL
    REFERENCES companies_companyprofile (id) ON DELETE CASCADE,
  related_invoice_id INTEGER NOT NULL REFERENCES invoices_invoice (id),
  related_proforma_id INTEGER NULL REFERENCES invoices_invoice (id)
);
CREATE INDEX delivery_notes_deliverynote_client_id ON delivery_notes_deliverynote (client_id);
CREATE INDEX delivery_notes_deliverynote_company_profile_id
  ON delivery_notes_deliverynote (company_profile_id);
CREATE INDEX delivery_notes_deliverynote_related_invoice_id
  ON delivery_notes_deliverynote (related_invoice_id);
CREATE INDEX delivery_notes_deliverynote_related_proforma_id
  ON delivery_notes_deliverynote (related_proforma_id);
CREATE UNIQUE INDEX unique_delivery_note_number_per_company
  ON delivery_notes_deliverynote (company_profile_id, number);
CREATE TABLE delivery_notes_deliverynoteline (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  line_number INTEGER NOT NULL CHECK (line_number >= 0),
  sort_order INTEGER NOT NULL DEFAULT 0 CHECK (sort_order >= 0),
  description TEXT NOT NULL,
  quantity INTEGER NOT NULL,
  unit TEXT NOT NULL,
  unit_code TEXT NOT NULL DEFAULT '',
  unit_price INTEGER NOT NULL,
  line_total INTEGER NOT NULL,
  line_vat INTEGER NOT NULL DEFAULT 0,
  notes TEXT NOT NULL DEFAULT '',
  product_service_code_snapshot TEXT NOT NULL DEFAULT '',
  product_service_type_snapshot TEXT NOT NULL DEFAULT '',
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  delivery_note_id INTEGER NOT NULL
    REFERENCES delivery_notes_deliverynote (id) ON DELETE CASCADE,
  source_invoice_line_id INTEGER NOT NULL REFERENCES invoices_invoiceline (id),
  product_service_id INTEGER NULL
    REFERENCES products_productservice (id) ON DELETE SET NULL
);
CREATE INDEX delivery_notes_deliverynoteline_delivery_note_id
  ON delivery_notes_deliverynoteline (delivery_note_id);
CREATE INDEX delivery_notes_deliverynoteline_source_invoice_line_id
  ON delivery_notes_deliverynoteline (source_invoice_line_id);
CREATE INDEX delivery_notes_deliverynoteline_product_service_id
  ON delivery_notes_deliverynoteline (product_service_id);
)sql");
  // Labels, the new default description and the file field's folder are
  // the descriptors' business: new rows always get their values from there.
  registry.add("delivery_notes", "0002_update_delivery_note_texts_and_pdf_path", "");
}

// 0003 adds indexes for the list, invoice and line queries. Its partial unique index lets an
// invoice keep any number of cancelled notes beside one note of any other status.
void register_delivery_notes_later_migrations(db::MigrationRegistry& registry) {
  // Beside the transaction's check, the database allows at most one note
  // that is not cancelled per invoice.
  registry.add("delivery_notes", "0003_deliverynote_dn_cp_status_date_idx_and_more", R"sql(
CREATE INDEX dn_cp_status_date_idx
  ON delivery_notes_deliverynote (company_profile_id, status, date DESC);
CREATE INDEX dn_cp_created_idx ON delivery_notes_deliverynote (company_profile_id, created_at DESC);
CREATE INDEX dn_invoice_status_idx ON delivery_notes_deliverynote (related_invoice_id, status);
CREATE INDEX dnline_note_sort_idx ON delivery_notes_deliverynoteline (delivery_note_id, sort_order, id);
CREATE INDEX dnline_source_line_idx ON delivery_notes_deliverynoteline (source_invoice_line_id, id);
CREATE INDEX dnline_product_idx ON delivery_notes_deliverynoteline (product_service_id, id);
CREATE UNIQUE INDEX dn_one_active_note_per_invoice
  ON delivery_notes_deliverynote (related_invoice_id) WHERE status <> 'cancelled';
)sql");
  // 0004 is a Migration with a `run` function instead of a script, because it must read the data
  // and may refuse before issuing any DDL.
  db::Migration check;
  check.app = "delivery_notes";
  check.name = "0004_alter_deliverynoteline_quantity_and_more";
  check.run = enforce_positive_line_quantities;
  registry.add(std::move(check));
}

}  // namespace tarvelo::delivery_notes
