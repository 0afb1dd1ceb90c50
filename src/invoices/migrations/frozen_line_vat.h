// The line VAT arithmetic as the line-VAT steps (0046, 0048, 0049, 0050)
// ran it, kept apart from the live money rules (vat_breakdown.h,
// line_vat_allocation.h): a later change of those changes what a document
// saved from then on carries, never what an old step does to a data home
// migrated now. Lines are grouped by e-invoice VAT category, rate and
// exemption reason, as the code lists say (invoices/codes); each group's VAT
// is its taxable amount x rate / 100, rounded half up once, and a group's
// VAT is shared over its lines in whole cents by the largest rounding
// remainders, ties to the earlier line, never crossing 0,00 against a
// line's own VAT.
//
// Pure functions over the lines given (only line_subtotal, line_vat,
// line_total and the VAT fields are read); thread-safe.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "invoices/invoice_line.h"
#include "support/decimal.h"

namespace tarvelo::invoices::frozen {

struct VatGroup {
  std::string category;
  support::Decimal rate;
  std::string reason;
  support::Decimal taxable = support::Decimal::from_minor(0, 2);
  support::Decimal vat = support::Decimal::from_minor(0, 2);
  std::vector<std::size_t> line_indexes;  // ascending
};

// A line's own VAT: line_subtotal x rate / 100, rounded half up to cents.
support::Decimal own_line_vat(const InvoiceLine& line);

// The groups in the order of their first lines, each with its VAT rounded
// once; with `credit_note` the absolute nets and, as VAT, the sum of the
// lines' absolute stored VAT.
std::vector<VatGroup> vat_groups(const std::vector<InvoiceLine>& lines, bool credit_note = false);

// The sum of the groups' VAT rounded once each.
support::Decimal document_vat_total(const std::vector<InvoiceLine>& lines);

// Each group's lines take their shares of the group's VAT rounded once;
// line_total becomes line_subtotal + line_vat.
void share_line_vat(std::vector<InvoiceLine>& lines);

// The same with each group's VAT as `given` states it (matched by category,
// rate and reason); a group it does not name shares its lines' own VAT.
void share_line_vat(std::vector<InvoiceLine>& lines, const std::vector<VatGroup>& given);

// The groups with the VAT a stored document states for each, adding up to
// `stored_vat_total` (a credit's sign ignored) wherever one reading does:
// first vat_groups'; else each group's lines' stored VAT; else each group
// rounded once. When none adds up, vat_groups'.
std::vector<VatGroup> stored_vat_groups(const std::vector<InvoiceLine>& lines, bool credit_note,
                                        const support::Decimal& stored_vat_total);

}  // namespace tarvelo::invoices::frozen
