// The revenue per year, client and currency, kept by triggers.
#include "invoices/migrations/client_year_figure_migration.h"

#include <string>

#include "db/migrations.h"

namespace tarvelo::invoices {

namespace {

// The final invoices that are neither drafts nor cancelled, as the sums per
// month count them (see invoices_invoiceclientmonthfigure), by the year of
// their issue date; a group that loses its last invoice is removed.
constexpr const char* kTable = R"sql(
CREATE TABLE invoices_invoiceclientyearfigure (
  year TEXT NOT NULL,
  client_id INTEGER NOT NULL,
  currency TEXT NOT NULL,
  document_count INTEGER NOT NULL,
  total INTEGER NOT NULL,
  PRIMARY KEY (year, client_id, currency)
) WITHOUT ROWID;
INSERT INTO invoices_invoiceclientyearfigure (year, client_id, currency, document_count, total)
  SELECT substr(issue_date, 1, 4), client_id, currency, COUNT(*), SUM(total)
    FROM invoices_invoice
   WHERE document_type = 'invoice' AND status NOT IN ('draft', 'cancelled') GROUP BY 1, 2, 3;
)sql";

// Counts a qualifying invoice into its year's group. The SELECT yields no row unless the row is a
// final invoice that is neither draft nor cancelled, and then the statement does nothing.
// Otherwise a new group starts at a count of 1, or the group found through the primary key gains 1
// and excluded.total. The year is the first four characters of issue_date: '2024-03-15' gives
// '2024'.
constexpr const char* kYearIn = R"sql(
  INSERT INTO invoices_invoiceclientyearfigure (year, client_id, currency, document_count, total)
    SELECT substr(new.issue_date, 1, 4), new.client_id, new.currency, 1, new.total
     WHERE new.document_type = 'invoice' AND new.status NOT IN ('draft', 'cancelled')
  ON CONFLICT (year, client_id, currency) DO UPDATE
     SET document_count = document_count + 1, total = total + excluded.total;
)sql";

// Counts a qualifying invoice out of its group, then drops that group if its count reached 0, so
// no empty group stays. The DELETE needs no qualifying test of its own: counts start at 1 and only
// the UPDATE lowers them.
constexpr const char* kYearOut = R"sql(
  UPDATE invoices_invoiceclientyearfigure
     SET document_count = document_count - 1, total = total - old.total
   WHERE old.document_type = 'invoice' AND old.status NOT IN ('draft', 'cancelled')
     AND year = substr(old.issue_date, 1, 4) AND client_id = old.client_id
     AND currency = old.currency;
  DELETE FROM invoices_invoiceclientyearfigure
   WHERE year = substr(old.issue_date, 1, 4) AND client_id = old.client_id
     AND currency = old.currency AND document_count = 0;
)sql";

// The table is created and seeded before the triggers, in one script. An update runs kYearOut
// before kYearIn, so a changed year, client, currency, status or total moves the invoice between
// groups, or into or out of the figures. The WHEN, where IS NOT treats two NULLs as equal, skips
// updates that change none of these columns.
std::string migration_sql() {
  return std::string(kTable) +
         "CREATE TRIGGER invoices_invoiceclientyearfigure_insert AFTER INSERT ON invoices_invoice "
         "BEGIN\n" +
         kYearIn +
         "END;\n"
         "CREATE TRIGGER invoices_invoiceclientyearfigure_delete AFTER DELETE ON invoices_invoice "
         "BEGIN\n" +
         kYearOut +
         "END;\n"
         "CREATE TRIGGER invoices_invoiceclientyearfigure_update\n"
         "  AFTER UPDATE OF document_type, status, issue_date, client_id, currency, total\n"
         "  ON invoices_invoice\n"
         "  WHEN old.document_type IS NOT new.document_type OR old.status IS NOT new.status\n"
         "    OR old.issue_date IS NOT new.issue_date OR old.client_id IS NOT new.client_id\n"
         "    OR old.currency IS NOT new.currency OR old.total IS NOT new.total BEGIN\n" +
         kYearOut + kYearIn + "END;\n";
}

}  // namespace

void register_invoices_client_year_figure_migration(db::MigrationRegistry& registry) {
  registry.add("invoices", "0045_invoice_client_year_figures", migration_sql());
}

}  // namespace tarvelo::invoices
