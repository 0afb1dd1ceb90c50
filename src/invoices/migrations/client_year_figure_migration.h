// Migration 0045: the year report's revenue per client from sums kept per
// year, client and currency (invoices_invoiceclientyearfigure), beside the
// sums per month of 0036/0040 that a month's report reads: a year is one row
// per client, not one per client and month.
#pragma once

namespace tarvelo::db {
class MigrationRegistry;
}  // namespace tarvelo::db

namespace tarvelo::invoices {

// Registered after 0044.
void register_invoices_client_year_figure_migration(db::MigrationRegistry& registry);

}  // namespace tarvelo::invoices
