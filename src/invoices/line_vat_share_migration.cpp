// Stored line VAT brought to add up to the documents' VAT totals.
#include "invoices/line_vat_share_migration.h"

#include <cstdint>
#include <vector>

#include "db/connection.h"
#include "db/migrations.h"
#include "invoices/line_vat_allocation.h"
#include "invoices/vat_breakdown.h"
#include "support/decimal.h"

namespace tarvelo::invoices {

namespace {

using support::Decimal;

// Read with plain SQL over the columns as they stand at this step, not
// through the models, so a later column does not change what this step reads.
constexpr const char* kDocuments = R"sql(
SELECT i.id, i.vat_total
  FROM invoices_invoice i
 WHERE EXISTS (SELECT 1 FROM invoices_invoiceline l WHERE l.invoice_id = i.id)
   AND i.vat_total <> (SELECT SUM(l.line_vat) FROM invoices_invoiceline l
                        WHERE l.invoice_id = i.id)
 ORDER BY i.id
)sql";

// Ordered by id, so lines read here and the `before` copy below line up index by index.
constexpr const char* kLines = R"sql(
SELECT id, line_subtotal, line_vat, line_total, vat_rate, vat_category, vat_reference,
       vat_reference_custom
  FROM invoices_invoiceline WHERE invoice_id = ? ORDER BY id
)sql";

}  // namespace

// Visits only documents whose stored line VAT does not add up to their vat_total. Amounts and
// rates are read as integer minor units with two decimals: 1234 becomes 12.34, and a stored rate
// of 2100 becomes 21.00.
void share_stored_line_vat(db::Connection& conn) {
  for (const db::Row& document : conn.query(kDocuments)) {
    const std::int64_t id = document.get_int(0);
    const Decimal vat_total = Decimal::from_minor(document.get_int(1), 2);
    std::vector<InvoiceLine> lines;
    for (const db::Row& row : conn.query(kLines, id)) {
      InvoiceLine line;
      line.id = row.get_int(0);
      line.line_subtotal = Decimal::from_minor(row.get_int(1), 2);
      line.line_vat = Decimal::from_minor(row.get_int(2), 2);
      line.line_total = Decimal::from_minor(row.get_int(3), 2);
      line.vat_rate = Decimal::from_minor(row.get_int(4), 2);
      line.vat_category = row.get_text(5);
      line.vat_reference = row.get_text(6);
      line.vat_reference_custom = row.get_text(7);
      lines.push_back(std::move(line));
    }
    // Skips a document when its VAT recomputed from the lines still differs from the stored total.
    // Only documents whose total the lines bear out get their line VAT reshared.
    if (document_vat_total(lines) != vat_total) continue;
    const std::vector<InvoiceLine> before = lines;
    allocate_line_vat(lines);
    // Writes back only the lines whose VAT or total changed, converted again to minor units.
    for (std::size_t i = 0; i < lines.size(); ++i)
      if (lines[i].line_vat != before[i].line_vat || lines[i].line_total != before[i].line_total)
        conn.execute("UPDATE invoices_invoiceline SET line_vat = ?, line_total = ? WHERE id = ?",
                     lines[i].line_vat.to_minor(2), lines[i].line_total.to_minor(2),
                     lines[i].id);
    // Marks the PDF out of date only when one was stored. This runs for every document that got
    // past the check above, even if no line changed.
    conn.execute(
        "UPDATE invoices_invoice "
        "SET pdf_out_of_date = CASE WHEN pdf_file <> '' THEN 1 ELSE pdf_out_of_date END "
        "WHERE id = ?",
        id);
  }
}

// Registers the step by app and name; the registry calls share_stored_line_vat with its
// connection.
void register_invoices_line_vat_share_migration(db::MigrationRegistry& registry) {
  db::Migration step;
  step.app = "invoices";
  step.name = "0046_line_vat_shares_of_group_vat";
  step.run = share_stored_line_vat;
  registry.add(std::move(step));
}

}  // namespace tarvelo::invoices
