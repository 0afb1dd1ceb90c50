// Documents whose lines nobody changed since 0046 given back their own line VAT.
#include "invoices/migrations/untouched_lines_repair_migration.h"

#include <cstdint>
#include <string>
#include <vector>

#include "db/connection.h"
#include "db/migrations.h"
#include "invoices/migrations/line_vat_share_migration.h"
#include "support/decimal.h"

namespace tarvelo::invoices {

namespace {

using support::Decimal;

}  // namespace

// A document the buyer may hold, over the invoice row `d`, as this step
// reads it (kept here, not taken from the live rule, so that what the step
// does stays what it did when it ran): issued or handed out, a credit of an
// issued invoice, or (`notes`, when the delivery notes' table exists) an
// invoice with an active delivery note made before 0046 ran (?1), which
// copied its lines as they were.
std::string held_document_sql(bool notes) {
  std::string sql = R"sql(
(d.status IN ('paid', 'converted', 'partially_credited', 'credited')
 OR d.paid_at IS NOT NULL OR d.pdf_file <> '' OR d.xml_file <> ''
 OR (d.document_type <> 'proforma' AND d.status = 'sent')
 OR (d.document_type <> 'credit' AND d.status = 'cancelled')
 OR (d.document_type = 'credit' AND EXISTS (
       SELECT 1 FROM invoices_invoice o WHERE o.id = d.original_invoice_id
          AND (o.status IN ('paid', 'converted', 'partially_credited', 'credited', 'sent',
                            'cancelled')
               OR o.paid_at IS NOT NULL OR o.pdf_file <> '' OR o.xml_file <> ''))))sql";
  if (notes)
    sql += R"sql(
 OR EXISTS (SELECT 1 FROM delivery_notes_deliverynote n WHERE n.related_invoice_id = d.id
               AND n.status IN ('draft', 'issued', 'signed')
               AND julianday(n.created_at) < julianday(?1)))sql";
  return sql + ")";
}

namespace {

// The documents of that rule whose lines all predate 0046, with their VAT
// total, whether their row names a current PDF, whether it names a PDF at
// all, and whether a PDF mark can only have come from 0046 (see the header).
std::string candidates_sql(bool notes) {
  return std::string(R"sql(
SELECT d.id, d.vat_total,
       d.pdf_file <> '' AND d.pdf_out_of_date = 0,
       d.pdf_file <> '',
       COALESCE(EXISTS (SELECT 1 FROM invoices_invoiceparties p WHERE p.invoice_id = d.id)
         OR ((SELECT julianday(k.updated_at) < julianday(?1) FROM clients_client k
               WHERE k.id = d.client_id)
             AND (SELECT julianday(c.updated_at) < julianday(?1)
                    FROM companies_companyprofile c WHERE c.id = d.company_profile_id)), 0)
  FROM invoices_invoice d
 WHERE EXISTS (SELECT 1 FROM invoices_invoiceline l WHERE l.invoice_id = d.id)
   AND NOT EXISTS (SELECT 1 FROM invoices_invoiceline l WHERE l.invoice_id = d.id
                      AND julianday(l.updated_at) >= julianday(?1))
   AND )sql") +
         held_document_sql(notes) + " ORDER BY d.id";
}

}  // namespace

void restore_untouched_line_vat(db::Connection& conn) {
  const auto shared_at = conn.query_one(
      "SELECT applied_at FROM db_migrations WHERE app = 'invoices' "
      "AND name = '0046_line_vat_shares_of_group_vat'");
  if (!shared_at) return;
  const bool notes = conn.query_one(
                             "SELECT 1 FROM sqlite_master WHERE type = 'table' "
                             "AND name = 'delivery_notes_deliverynote'")
                         .has_value();
  for (const db::Row& document : conn.query(candidates_sql(notes), shared_at->get_text(0))) {
    // Made again since 0046: the current PDF prints the lines as they are.
    if (document.get_int(2) == 1) continue;
    const std::int64_t id = document.get_int(0);
    const Decimal vat_total = Decimal::from_minor(document.get_int(1), 2);
    // 0046's work, and only it, as 0048 tells it; written without an
    // updated_at: the lines are as they were before 0046.
    if (!restore_own_line_vat(conn, id, vat_total)) continue;
    if (document.get_int(3) == 1 && document.get_int(4) == 1)
      conn.execute("UPDATE invoices_invoice SET pdf_out_of_date = 0 WHERE id = ?", id);
  }
}

void register_invoices_untouched_lines_repair_migration(db::MigrationRegistry& registry) {
  db::Migration step;
  step.app = "invoices";
  step.name = "0049_untouched_lines_as_handed_out";
  step.run = restore_untouched_line_vat;
  registry.add(std::move(step));
}

}  // namespace tarvelo::invoices
