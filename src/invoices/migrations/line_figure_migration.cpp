// The kept figures of lines that do not add up to their document's totals.
#include "invoices/migrations/line_figure_migration.h"

#include <cstdint>
#include <vector>

#include "db/connection.h"
#include "db/migrations.h"
#include "invoices/invoice_line.h"
#include "invoices/migrations/currency_figure_migration.h"
#include "invoices/migrations/line_vat_share_migration.h"
#include "invoices/money/line_vat_allocation.h"
#include "invoices/money/vat_breakdown.h"
#include "support/decimal.h"

namespace tarvelo::invoices {

void keep_stored_line_figures(db::Connection& conn) {
  const db::Rows documents = conn.query(R"sql(
SELECT i.id, i.document_type = 'credit', i.vat_total, i.total
  FROM invoices_invoice i
 WHERE EXISTS (SELECT 1 FROM invoices_invoiceline l WHERE l.invoice_id = i.id)
   AND i.total <> (SELECT SUM(l.line_total) FROM invoices_invoiceline l
                    WHERE l.invoice_id = i.id)
 ORDER BY i.id
)sql");
  for (const db::Row& document : documents) {
    const std::int64_t id = document.get_int(0);
    const bool credit = document.get_int(1) == 1;
    const support::Decimal vat_total = support::Decimal::from_minor(document.get_int(2), 2);
    const support::Decimal total = support::Decimal::from_minor(document.get_int(3), 2);
    std::vector<InvoiceLine> lines = stored_line_amounts(conn, id);
    allocate_line_vat(lines, stored_vat_breakdown(lines, credit, vat_total));
    support::Decimal sum = support::Decimal::from_minor(0, 2);
    for (const InvoiceLine& line : lines) sum += line.line_subtotal + line.line_vat;
    if (sum != total) continue;  // no reading adds up: left counting its line totals
    for (const InvoiceLine& line : lines)
      conn.execute("UPDATE invoices_invoiceline SET figure_total = ? WHERE id = ?",
                   (line.line_subtotal + line.line_vat).to_minor(2), line.id);
  }
}

void register_invoices_line_figure_migration(db::MigrationRegistry& registry) {
  db::Migration step;
  step.app = "invoices";
  step.name = "0050_kept_line_figures";
  step.sql = "ALTER TABLE invoices_invoiceline ADD COLUMN figure_total INTEGER NULL;\n" +
             kept_line_figure_triggers_sql();
  step.run = keep_stored_line_figures;
  registry.add(std::move(step));
}

}  // namespace tarvelo::invoices
