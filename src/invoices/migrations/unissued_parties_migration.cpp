// Kept parties of documents not handed out dropped, so they follow the records.
#include "invoices/migrations/unissued_parties_migration.h"

#include <cstdint>
#include <string>

#include "db/connection.h"
#include "db/migrations.h"
#include "invoices/migrations/party_copy_migration.h"

namespace tarvelo::invoices {

namespace {

// Issued over the invoice row `i`, as this step reads it (kept here, not
// taken from the live rule, so that what the step does stays what it did
// when it ran). `notes`: the delivery notes' table exists.
std::string issued_sql(bool notes) {
  std::string sql = R"sql(
(i.status IN ('paid', 'converted', 'partially_credited', 'credited', 'cancelled')
 OR i.paid_at IS NOT NULL
 OR (i.document_type <> 'proforma' AND i.status = 'sent'))sql";
  if (notes)
    sql += R"sql(
 OR (i.document_type = 'invoice' AND EXISTS (
       SELECT 1 FROM delivery_notes_deliverynote n WHERE n.related_invoice_id = i.id
          AND n.status <> 'cancelled')))sql";
  return sql + ")";
}

// Whether the copy `kept` (over alias p) of the record `id_column` of the
// document names prints other values than the record as it stands: a field
// of the copy that the record no longer holds so. Times of the record's own
// writes are not printed. A copy of another record than the one named is
// not read by the pages, nor is a missing copy: neither differs.
std::string differs_sql(db::Connection& conn, const std::string& table, const char* kept,
                        const char* id_column) {
  return std::string("COALESCE((SELECT json_extract(p.") + kept + ", '$.id') = i." + id_column +
         " AND EXISTS (SELECT 1 FROM json_each(p." + kept + ") a " +
         "WHERE a.key NOT IN ('created_at', 'updated_at') AND a.value IS NOT (SELECT b.value "
         "FROM json_each(" +
         row_as_json(conn, table, "r") + ") b WHERE b.key = a.key)) FROM " + table +
         " r WHERE r.id = i." + id_column + "), 0)";
}

}  // namespace

void forget_unissued_kept_parties(db::Connection& conn) {
  const bool notes = conn.query_one(
                             "SELECT 1 FROM sqlite_master WHERE type = 'table' "
                             "AND name = 'delivery_notes_deliverynote'")
                         .has_value();
  const std::string sql =
      "SELECT i.id, "
      "((i.pdf_file <> '' AND i.pdf_out_of_date = 0) OR (i.xml_file <> '' AND i.xml_out_of_date = "
      "0)) AND (" +
      differs_sql(conn, "clients_client", "client_data", "client_id") + " OR " +
      differs_sql(conn, "companies_companyprofile", "company_data", "company_profile_id") +
      ") "
      "FROM invoices_invoice i JOIN invoices_invoiceparties p ON p.invoice_id = i.id "
      "WHERE i.document_type IN ('invoice', 'proforma') AND NOT " +
      issued_sql(notes) + " ORDER BY i.id";
  for (const db::Row& document : conn.query(sql)) {
    const std::int64_t id = document.get_int(0);
    conn.execute("DELETE FROM invoices_invoiceparties WHERE invoice_id = ?", id);
    if (document.get_int(1) != 1) continue;
    // Made while the copy held: they print it, not the records the
    // document names from now on.
    mark_files_out_of_date_with_notice(conn, id, RECORDS_CHANGED_NOTICE);
  }
}

void register_invoices_unissued_parties_migration(db::MigrationRegistry& registry) {
  db::Migration step;
  step.app = "invoices";
  step.name = "0051_unissued_documents_follow_records";
  step.run = forget_unissued_kept_parties;
  registry.add(std::move(step));
}

}  // namespace tarvelo::invoices
