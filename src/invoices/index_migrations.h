// The invoices steps that keep a ten-year history as fast as its first year
// (0030 on): the number draw reads one index entry instead of every number of
// the company (0030), the list search reads a trigram index of the
// case-folded numbers instead of folding every row (0031), the dashboard
// reads sums kept per group instead of every document (0032), and the
// overdue page and the dashboard's unpaid list read the open invoices alone
// (0033).
#pragma once

namespace tarvelo::db {
class MigrationRegistry;
}

namespace tarvelo::invoices {

// Registered after register_invoices_later_migrations.
void register_invoices_index_migrations(db::MigrationRegistry& registry);

}  // namespace tarvelo::invoices
