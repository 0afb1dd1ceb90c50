// The schema history of the `clients` application's client table.
//
// The steps come in two runs because the VIES evidence step
// (0007_vatvalidationevidence) refers to invoices and delivery notes and is
// applied after their tables exist: the registry adds the first run
// (0001-0006) after the companies migrations, and the second run
// (0007-0012) after the invoices' 0001-0021 and the delivery notes'
// 0001-0002.
#pragma once

namespace tarvelo::db {
class MigrationRegistry;
}

namespace tarvelo::clients {

// 0001_initial .. 0006_client_delivery_address_and_more; after the companies
// migrations (0005 follows the companies' 0005).
void register_clients_migrations(db::MigrationRegistry& registry);
// 0007_vatvalidationevidence .. 0012_clientdataversion.
void register_clients_later_migrations(db::MigrationRegistry& registry);

}  // namespace tarvelo::clients
