// The kept figures of lines that do not add up to their document's totals.
#include "invoices/migrations/line_figure_migration.h"

#include <cstdint>
#include <map>
#include <vector>

#include "db/connection.h"
#include "db/migrations.h"
#include "invoices/invoice_line.h"
#include "invoices/migrations/currency_figure_migration.h"
#include "invoices/migrations/frozen_line_vat.h"
#include "invoices/migrations/line_vat_share_migration.h"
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
    frozen::share_line_vat(lines, frozen::stored_vat_groups(lines, credit, vat_total));
    support::Decimal sum = support::Decimal::from_minor(0, 2);
    for (const InvoiceLine& line : lines) sum += line.line_subtotal + line.line_vat;
    if (sum != total) continue;  // no reading adds up: left counting its line totals
    for (const InvoiceLine& line : lines)
      conn.execute("UPDATE invoices_invoiceline SET figure_total = ? WHERE id = ?",
                   (line.line_subtotal + line.line_vat).to_minor(2), line.id);
  }
}

namespace {

using support::Decimal;

// What the counting credits of document `id` returned of each of its lines
// in full: the line id and the sum of what they count at.
std::map<std::int64_t, Decimal> fully_returned(db::Connection& conn, std::int64_t id) {
  std::map<std::int64_t, Decimal> out;
  for (const db::Row& row : conn.query(R"sql(
SELECT o.id, SUM(COALESCE(l.figure_total, l.line_total))
  FROM invoices_invoiceline o
  JOIN invoices_invoiceline l ON l.original_line_id = o.id
  JOIN invoices_invoice c ON c.id = l.invoice_id
 WHERE o.invoice_id = ? AND c.document_type = 'credit' AND c.status IN ('prepared', 'sent')
 GROUP BY o.id
HAVING MAX(l.credit_full_line) = 1
    OR (MIN(l.credit_correction_type = 'quantity') = 1
        AND SUM(CASE WHEN l.credit_return_quantity <> 0 THEN l.credit_return_quantity
                     ELSE l.quantity END) >= o.quantity)
)sql",
                                       id))
    out.emplace(row.get_int(0), Decimal::from_minor(row.get_int(1), 2));
  return out;
}

// The lines of one group given their figures: the returned lines at what
// came back, the others sharing the rest of `group`'s VAT; false (and
// `lines` as they were) when that does not come out at the group's VAT.
bool follow_returns(std::vector<InvoiceLine>& lines, const frozen::VatGroup& group,
                    const std::map<std::int64_t, Decimal>& returned) {
  Decimal rest = group.vat;
  std::vector<std::size_t> others;
  for (std::size_t index : group.line_indexes) {
    auto found = returned.find(lines[index].id);
    if (found == returned.end()) {
      others.push_back(index);
    } else {
      rest -= found->second - lines[index].line_subtotal;
    }
  }
  if (others.size() == group.line_indexes.size()) return false;
  std::vector<InvoiceLine> sharing;
  for (std::size_t index : others) sharing.push_back(lines[index]);
  frozen::VatGroup target = group;
  target.vat = rest;
  frozen::share_line_vat(sharing, {target});
  Decimal shared = Decimal::from_minor(0, 2);
  for (const InvoiceLine& line : sharing) shared += line.line_vat;
  if (shared != rest) return false;
  for (std::size_t i = 0; i < others.size(); ++i) lines[others[i]] = sharing[i];
  for (std::size_t index : group.line_indexes)
    if (auto found = returned.find(lines[index].id); found != returned.end()) {
      lines[index].line_total = found->second;
      lines[index].line_vat = found->second - lines[index].line_subtotal;
    }
  return true;
}

}  // namespace

void keep_returned_line_figures(db::Connection& conn) {
  // Only a document of more than one kind of VAT can read two ways with
  // one VAT total; one with a kept figure already reads the other way.
  const db::Rows documents = conn.query(R"sql(
SELECT i.id, i.vat_total, i.total
  FROM invoices_invoice i
 WHERE i.document_type IN ('invoice', 'proforma')
   AND EXISTS (SELECT 1 FROM invoices_invoiceline l WHERE l.invoice_id = i.id)
   AND (EXISTS (SELECT 1 FROM invoices_invoiceline l
                 WHERE l.invoice_id = i.id AND l.figure_total IS NOT NULL)
        OR (SELECT COUNT(*) FROM (SELECT DISTINCT l.vat_rate, l.vat_category, l.vat_reference,
                                         l.vat_reference_custom
                                    FROM invoices_invoiceline l WHERE l.invoice_id = i.id)) > 1)
 ORDER BY i.id
)sql");
  for (const db::Row& document : documents) {
    const std::int64_t id = document.get_int(0);
    const Decimal vat_total = Decimal::from_minor(document.get_int(1), 2);
    const Decimal total = Decimal::from_minor(document.get_int(2), 2);
    const std::vector<InvoiceLine> stored = stored_line_amounts(conn, id);
    const std::vector<frozen::VatGroup> groups =
        frozen::stored_vat_groups(stored, false, vat_total);
    bool carried = true;
    for (const frozen::VatGroup& group : groups) {
      Decimal sum = Decimal::from_minor(0, 2);
      for (std::size_t index : group.line_indexes) sum += stored[index].line_vat;
      carried = carried && sum == group.vat;
    }
    if (carried) continue;  // its lines are its VAT table: they count as they are
    std::vector<InvoiceLine> lines = stored;
    frozen::share_line_vat(lines, groups);
    const std::map<std::int64_t, Decimal> returned = fully_returned(conn, id);
    for (const frozen::VatGroup& group : groups) {
      std::vector<InvoiceLine> trial = lines;
      if (follow_returns(trial, group, returned)) lines = std::move(trial);
    }
    Decimal sum = Decimal::from_minor(0, 2);
    for (const InvoiceLine& line : lines) sum += line.line_subtotal + line.line_vat;
    if (sum != total) continue;  // no reading adds up: left as it counts now
    for (const InvoiceLine& line : lines)
      conn.execute("UPDATE invoices_invoiceline SET figure_total = ? WHERE id = ?",
                   (line.line_subtotal + line.line_vat).to_minor(2), line.id);
  }
}

void register_invoices_returned_line_figure_migration(db::MigrationRegistry& registry) {
  db::Migration step;
  step.app = "invoices";
  step.name = "0052_kept_line_figures_follow_returns";
  step.run = keep_returned_line_figures;
  registry.add(std::move(step));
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
