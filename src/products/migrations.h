// The schema history of the `products` application: the catalogue table
// (0001, after the companies' bank-account steps), its two list indexes
// (0002, after the companies' structured address) and the index of the
// catalogue page's order (0003).
#pragma once

namespace tarvelo::db {
class MigrationRegistry;
}

namespace tarvelo::products {

// Adds the products migrations in order.
void register_products_migrations(db::MigrationRegistry& registry);

}  // namespace tarvelo::products
