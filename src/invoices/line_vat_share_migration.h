// Stored documents whose lines' VAT does not add up to their VAT total (the
// VAT total was rounded once per VAT group while each line kept its own
// rounding) take the line VAT shares of line_vat_allocation.h (0046). No
// document's subtotal, VAT total or total changes.
#pragma once

namespace tarvelo::db {
class Connection;
class MigrationRegistry;
}  // namespace tarvelo::db

namespace tarvelo::invoices {

// The data step, on the migration's connection. A document (of any type and
// status) is changed only when its lines' line_vat do not sum to its stored
// vat_total and the VAT of its groups rounded once each (taxable x rate / 100
// of its own lines, as the totals of final, advance and credit invoices were
// computed) equals its stored vat_total: its lines' line_vat and line_total
// become their shares (allocate_line_vat), so they add up to vat_total and
// total. A document that fits neither is left as it is. A changed document's
// stored PDF, which prints the line VAT, is marked out of date (the XML
// carries no line VAT).
void share_stored_line_vat(db::Connection& conn);

// Registered after 0045.
void register_invoices_line_vat_share_migration(db::MigrationRegistry& registry);

}  // namespace tarvelo::invoices
