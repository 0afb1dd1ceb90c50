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

// Registered after the index migrations of 0030 to 0039.
void register_invoices_currency_figure_migrations(db::MigrationRegistry& registry);

}  // namespace tarvelo::invoices
