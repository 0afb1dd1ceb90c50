// The invoices steps that keep a ten-year history as fast as its first year
// (0030 on): the number draw reads one index entry instead of every number of
// the company (0030), the list search reads a trigram index of the
// case-folded numbers instead of folding every row (0031), the dashboard
// reads sums kept per group instead of every document (0032), and the
// overdue page and the dashboard's unpaid list read the open invoices alone
// (0033).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tarvelo::db {
class Connection;
class MigrationRegistry;
}  // namespace tarvelo::db

namespace tarvelo::invoices {

// Registered after register_invoices_later_migrations. Registers every
// invoices step from 0030 to the last, also those kept in files of their own
// (currency_figure_migration.h, draft_vat_mapping_migration.h,
// client_year_figure_migration.h, line_vat_share_migration.h and the like),
// so a new invoices migration is added at its end, and the one migration
// list of the program and the tests takes it from here.
void register_invoices_index_migrations(db::MigrationRegistry& registry);

// The triggers that keep the number search and the kept figures in step
// with every write of an invoice or an invoice line.
const std::vector<std::string>& kept_figure_triggers();

// Counts the invoices with an id above `last_id`, and their lines, into the
// number search and every kept figure at once: what kept_figure_triggers
// would have done write by write. For a bulk insert of new invoices that
// drops those triggers inside its transaction and creates them again before
// it commits; other writes still need the triggers.
void count_in_new_invoices(db::Connection& conn, std::int64_t last_id);

}  // namespace tarvelo::invoices
