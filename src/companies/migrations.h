// The schema history of the `companies` application: the company profile
// (0001-0003, 0006, 0007) and its bank accounts (0004, with the data step
// that turns a profile's own IBAN into its first account, and 0005, the
// one-default index).
#pragma once

namespace tarvelo::db {
class MigrationRegistry;
}

namespace tarvelo::companies {

// Adds the companies migrations in order.
void register_companies_migrations(db::MigrationRegistry& registry);

}  // namespace tarvelo::companies
