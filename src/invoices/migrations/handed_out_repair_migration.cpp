// Documents the buyer may hold given back what an earlier step changed.
#include "invoices/migrations/handed_out_repair_migration.h"

#include <optional>
#include <vector>

#include "db/connection.h"
#include "db/migrations.h"
#include "invoices/migrations/line_vat_share_migration.h"
#include "invoices/migrations/party_copy_migration.h"
#include "support/decimal.h"

namespace tarvelo::invoices {

namespace {

using support::Decimal;

std::optional<std::string> applied_at(db::Connection& conn, const char* name) {
  const auto row = conn.query_one(
      "SELECT applied_at FROM db_migrations WHERE app = 'invoices' AND name = ?", name);
  if (!row) return std::nullopt;
  return row->get_text(0);
}

}  // namespace

void restore_handed_out_line_vat(db::Connection& conn) {
  const std::optional<std::string> shared_at =
      applied_at(conn, "0046_line_vat_shares_of_group_vat");
  if (!shared_at) return;
  const db::Rows documents = conn.query(
      "SELECT id, vat_total FROM invoices_invoice "
      "WHERE julianday(updated_at) < julianday(?) "
      "AND EXISTS (SELECT 1 FROM invoices_invoiceline l WHERE l.invoice_id = invoices_invoice.id) "
      "ORDER BY id",
      *shared_at);
  for (const db::Row& document : documents) {
    const std::int64_t id = document.get_int(0);
    const Decimal vat_total = Decimal::from_minor(document.get_int(1), 2);
    if (!line_vat_kept_as_stored(conn, id)) continue;
    // 0046's work, and only it: the own VAT did not add up, its groups'
    // VAT was the stored total, and sharing it gives the lines as they are.
    if (!restore_own_line_vat(conn, id, vat_total)) continue;
    // The PDF was made before 0046 (the document has not changed since), so
    // it prints what the lines hold again.
    conn.execute("UPDATE invoices_invoice SET pdf_out_of_date = 0 WHERE id = ?", id);
  }
}

void restore_credit_file_parties(db::Connection& conn) {
  const std::optional<std::string> copied_at = applied_at(conn, "0047_credit_invoice_parties");
  if (!copied_at) return;
  // Current files made while the credit followed the records: any change of
  // the records after them would have marked them (the triggers of 0028).
  const db::Rows credits = conn.query(
      "SELECT c.id, "
      "  (SELECT julianday(k.updated_at) < julianday(?1) FROM clients_client k "
      "    WHERE k.id = c.client_id) "
      "  AND (SELECT julianday(o.updated_at) < julianday(?1) FROM companies_companyprofile o "
      "    WHERE o.id = c.company_profile_id) "
      "FROM invoices_invoice c "
      "JOIN invoices_invoiceparties p ON p.invoice_id = c.id "
      "JOIN invoices_invoiceparties q ON q.invoice_id = c.original_invoice_id "
      "WHERE c.document_type = 'credit' AND julianday(c.updated_at) < julianday(?1) "
      "AND p.client_data IS q.client_data AND p.company_data IS q.company_data "
      "AND ((c.pdf_file <> '' AND c.pdf_out_of_date = 0) "
      "  OR (c.xml_file <> '' AND c.xml_out_of_date = 0)) "
      "ORDER BY c.id",
      *copied_at);
  for (const db::Row& credit : credits) {
    const std::int64_t id = credit.get_int(0);
    if (!credit.is_null(1) && credit.get_int(1) == 1) {
      conn.execute("DELETE FROM invoices_invoiceparties WHERE invoice_id = ?", id);
      keep_parties_as_recorded(conn, id);
      continue;
    }
    mark_files_out_of_date_with_notice(conn, id, PARTIES_CHANGED_NOTICE);
  }
}

void register_invoices_handed_out_repair_migration(db::MigrationRegistry& registry) {
  db::Migration step;
  step.app = "invoices";
  step.name = "0048_handed_out_documents_as_handed_out";
  // Why a document's files are out of date, where it is not an edit.
  step.sql = R"sql(
CREATE TABLE invoices_invoicefilenotice (
  invoice_id INTEGER PRIMARY KEY REFERENCES invoices_invoice (id) ON DELETE CASCADE,
  reason TEXT NOT NULL,
  noted_at TEXT NOT NULL
);
)sql";
  step.run = [](db::Connection& conn) {
    restore_handed_out_line_vat(conn);
    restore_credit_file_parties(conn);
  };
  registry.add(std::move(step));
}

}  // namespace tarvelo::invoices
