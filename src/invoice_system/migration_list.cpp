// The migrations of every module in their fixed order.
#include "invoice_system/migration_list.h"

#include "backups/migrations.h"
#include "clients/migrations.h"
#include "companies/migrations.h"
#include "core/migrations.h"
#include "delivery_notes/migrations.h"
#include "framework/migrations.h"
#include "invoices/migrations/index_migrations.h"
#include "invoices/migrations/migrations.h"
#include "products/migrations.h"

namespace tarvelo::invoice_system {

// The registry is built on the first call and shared after it. C++ initialises a function-local
// static once, even when several threads call at the same time.
const db::MigrationRegistry& all_migrations() {
  static const db::MigrationRegistry registry = [] {
    db::MigrationRegistry r;
    framework::register_framework_migrations(r);
    core::register_core_migrations(r);
    companies::register_companies_migrations(r);
    products::register_products_migrations(r);
    clients::register_clients_migrations(r);
    invoices::register_invoices_migrations(r);
    delivery_notes::register_delivery_notes_migrations(r);
    // The later clients and invoices migrations and the invoice index migrations run after the
    // delivery-notes ones, and the later delivery-notes ones after those. Moving a call changes
    // the order in which migrations run.
    clients::register_clients_later_migrations(r);
    invoices::register_invoices_later_migrations(r);
    invoices::register_invoices_index_migrations(r);
    delivery_notes::register_delivery_notes_later_migrations(r);
    backups::register_backups_migrations(r);
    return r;
  }();
  return registry;
}

}  // namespace tarvelo::invoice_system
