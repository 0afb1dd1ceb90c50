// Stored documents whose lines' VAT does not add up to their VAT total (the
// VAT total was rounded once per VAT group while each line kept its own
// rounding) take the line VAT shares of their group VAT (0046). No
// document's subtotal, VAT total or total changes, and no document the buyer
// may hold changes at all: what was handed out keeps the line VAT it printed.
#pragma once

#include <cstdint>
#include <vector>

#include "invoices/invoice_line.h"
#include "support/decimal.h"

namespace tarvelo::db {
class Connection;
class MigrationRegistry;
}  // namespace tarvelo::db

namespace tarvelo::invoices {

// The data step, on the migration's connection. A document is changed only
// when its lines' VAT is not kept as stored (line_vat_kept_as_stored), its
// lines' line_vat do not sum to its stored vat_total and the VAT of its
// groups rounded once each (taxable x rate / 100 of its own lines, as the
// totals of final, advance and credit invoices were computed) equals its
// stored vat_total: its lines' line_vat and line_total become their shares
// (frozen_line_vat.h), so they add up to vat_total and total. A document that
// fits neither is left as it is. Such a document has no stored file.
void share_stored_line_vat(db::Connection& conn);

// The stored lines of a document, in line order, with only what the line VAT
// steps read and write: id, net, VAT, total and the VAT rate, category and
// reference. Read on the migration's connection.
std::vector<InvoiceLine> stored_line_amounts(db::Connection& conn, std::int64_t document_id);

// Gives document `id` its lines' own VAT back (line_vat, line_total; no
// updated_at) when its lines are exactly 0046's work and only it: their own
// VAT does not add up, their groups' VAT is the stored `vat_total`, and
// sharing that over them gives the lines as they are. Answers whether it did.
bool restore_own_line_vat(db::Connection& conn, std::int64_t document_id,
                          const support::Decimal& vat_total);

// A document whose stored line VAT no migration changes: one that was issued
// by the rule of the release that first ran these steps (paid, converted,
// credited, sent, cancelled, a file made or lying where the writer puts
// it); a
// credit invoice of an issued invoice (its lines return what the invoice
// printed, line by line); a final invoice with an active delivery note (the
// note copied, and may have printed, its lines' VAT). Read with plain SQL.
bool line_vat_kept_as_stored(db::Connection& conn, std::int64_t document_id);

// Registered after 0045.
void register_invoices_line_vat_share_migration(db::MigrationRegistry& registry);

}  // namespace tarvelo::invoices
