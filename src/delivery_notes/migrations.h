// The schema history of the `delivery_notes` application, in two parts
// because other applications' steps fall between them: 0001 and 0002 (after
// the invoices' first run; the VIES evidence step of the clients follows
// them), then 0003 and 0004 (after the invoices' later steps). Migration
// 0004 refuses to run while a note line has a quantity of 0 or less, and
// then changes nothing.
#pragma once

#include <string>

namespace tarvelo::db {
class MigrationRegistry;
}

namespace tarvelo::delivery_notes {

void register_delivery_notes_migrations(db::MigrationRegistry& registry);
void register_delivery_notes_later_migrations(db::MigrationRegistry& registry);

// The refusal of migration 0004 for `count` lines of non-positive quantity.
std::string nonpositive_line_quantity_refusal(long long count);

}  // namespace tarvelo::delivery_notes
