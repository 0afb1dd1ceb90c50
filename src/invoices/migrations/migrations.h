// The schema history of the `invoices` application, in two parts because
// other applications' steps fall between them: 0001 to 0021 (after the
// companies and the clients' first steps and the catalogue's first step),
// then 0022 to 0024 (after the clients' index step and the catalogue's
// index step). Migration 0023 refuses to run while a line has a quantity of
// 0 or less, and then changes nothing; 0024 indexes the list's order.
#pragma once

#include <string>

namespace tarvelo::db {
class MigrationRegistry;
}

namespace tarvelo::invoices {

void register_invoices_migrations(db::MigrationRegistry& registry);
void register_invoices_later_migrations(db::MigrationRegistry& registry);

// The refusal of migration 0023 for `count` lines of non-positive quantity.
std::string nonpositive_quantity_refusal(long long count);

}  // namespace tarvelo::invoices
