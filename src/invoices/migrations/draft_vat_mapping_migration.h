// Migration 0043: drafts take the VAT treatment new lines get.
//
// Goods exported outside the EU are zero-rated exports (0 %, reference
// `export`, category G), no longer "outside the scope" (category O); goods
// sold to an EU business whose VAT number VIES confirmed are intra-Community
// supplies (0 %, `eu_supply`, category K), no longer reverse charge (AE,
// which stays for services). What a document already handed out carries is
// kept; only drafts still being written are brought over, and only their
// lines that carry the earlier treatment unchanged.
#pragma once

namespace tarvelo::db {
class Connection;
class MigrationRegistry;
}  // namespace tarvelo::db

namespace tarvelo::invoices {

// Registered after 0042.
void register_invoices_draft_vat_mapping_migration(db::MigrationRegistry& registry);

// The data step, on the migration's connection. A line is remapped when its
// document is a final or advance invoice in draft that was never issued (no
// recorded payment, no kept parties) and its 0 % line, without VAT, is
// - category O with the export reason (an alias of `export`), for a client
//   whose stored VAT type is `export_outside_eu`: becomes `zero`, `export`;
// - reverse charge (`reverse_charge`, category AE) on a line filled from a
//   catalogue item of goods, for a client whose stored VAT type is
//   `eu_b2b_reverse_charge` with a `valid` VIES status: becomes `zero`,
//   `eu_supply`.
// A client of type `manual` keeps its own choices. The stored PDF and XML of
// a remapped draft are marked out of date. Totals do not change (0 % before
// and after).
void remap_draft_line_vat(db::Connection& conn);

}  // namespace tarvelo::invoices
