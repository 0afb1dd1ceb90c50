// The VAT of each line of a document, shared out so that the lines add up to
// their VAT group. A group's VAT is worked out once for the group
// (vat_breakdown.h, or credit_vat.h for a credit invoice); each line's own
// rounded VAT may differ from its share by a cent, and a printed line VAT
// column must add up to the VAT the document states.
//
// Contract of allocate_line_vat, for every VAT group of the lines
// (vat_breakdown's grouping):
//  - the lines' line_vat sum exactly to the group's VAT;
//  - each line starts from its own VAT, line_subtotal x rate / 100 rounded
//    half up; the difference to the group's VAT is spread in whole cents over
//    the lines with the largest rounding remainders (for a group short of
//    VAT, the lines rounded down the most take a cent more; for one over, the
//    lines rounded up the most a cent less), ties to the earlier line, one
//    cent a line while the difference allows it, round again if it is
//    larger than the group's line count; a line's share never crosses 0,00
//    against its own VAT (the cent goes to the next line that has one), so
//    a group's VAT of 0,00 or more is never shared as a negative line VAT;
//  - line_total = line_subtotal + line_vat.
// So a document's VAT total is the sum of its lines' VAT, and its total the
// sum of its line totals. line_subtotal is never changed.
//
// Pure functions over the lines given; thread-safe.
#pragma once

#include <vector>

#include "invoices/invoice_line.h"
#include "invoices/money/vat_breakdown.h"

namespace tarvelo::invoices {

// The lines of a final or advance invoice: each group carries the VAT of
// vat_breakdown (the group's taxable amount x rate, rounded once).
void allocate_line_vat(std::vector<InvoiceLine>& lines);

// Each group of vat_breakdown(lines) takes the VAT that `group_vat` gives
// for its key (vat_group_key), a group it does not name its own rounded sum.
void allocate_line_vat(std::vector<InvoiceLine>& lines,
                       const std::vector<VatBreakdownGroup>& group_vat);

// A line's own VAT: line_subtotal x rate / 100, rounded half up to cents.
support::Decimal own_line_vat(const InvoiceLine& line);

}  // namespace tarvelo::invoices
