// The kept figures per currency (0040 on): the dashboard and the reports add
// the company's own currency apart from every other, so each kept group
// carries its documents' currency (0040; the sales report's sums per kind of
// line 0042); and the applicable credits of an invoice are one index lookup
// (0041).
#pragma once

#include <string>

namespace tarvelo::db {
class MigrationRegistry;
}  // namespace tarvelo::db

namespace tarvelo::invoices {

// The six triggers of the sales report's sums per kind of line (0042)
// dropped and made again counting each line at its kept figure
// (invoices_invoiceline.figure_total, line_figure_migration.h) where it has
// one, else at its line_total.
std::string kept_line_figure_triggers_sql();

// Registered after the index migrations of 0030 to 0039.
void register_invoices_currency_figure_migrations(db::MigrationRegistry& registry);

}  // namespace tarvelo::invoices
