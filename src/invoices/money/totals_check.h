// The check a save makes before it commits: the document's lines add up to
// the totals it stores, as a ledger checks at its one commit point that a
// transaction balances.
//
// A document adds up when its net (subtotal) is the sum of its lines' net,
// each VAT group's lines carry exactly the VAT the save worked out for the
// group (vat_breakdown.h, credit_vat.h), its VAT total is the sum of those
// groups, each line's total is its net plus its VAT, and its total is the
// net plus the VAT total and the sum of its line totals. For example lines
// of 10,00 and 20,00 at 21 % carry 2,10 and 4,20 of the group's 6,30: net
// 30,00, VAT 6,30, total 36,30.
//
// The check is for what this version computes. A save that keeps the stored
// lines of a document keeps its stored figures (an earlier version's, whose
// figures the buyer may hold, too) and checks them as stored instead
// (stored_totals_faults): each VAT group states its VAT as the document
// stored it (stored_vat_breakdown) and those add up to its VAT total, while
// each line keeps its own rounding. A fault is an internal error, never the user's:
// check_totals_add_up logs it and throws, so the save's transaction rolls
// back and nothing is stored.
//
// Pure apart from the log; thread-safe.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include "invoices/invoice.h"
#include "invoices/invoice_line.h"
#include "invoices/money/vat_breakdown.h"

namespace tarvelo::invoices {

// A document whose lines do not add up to its totals was about to be stored.
class DocumentTotalsError : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};

// What does not add up (empty: everything does), in English for the log.
// `group_vat` is the VAT of each group as the save shared it out (by
// vat_group_key); a group of the lines it does not name is a fault.
std::vector<std::string> totals_faults(const Invoice& document,
                                       const std::vector<InvoiceLine>& lines,
                                       const std::vector<VatBreakdownGroup>& group_vat);

// Logs the faults of totals_faults (logger "tarvelo.invoices", as errors)
// and throws DocumentTotalsError when there is any.
void check_totals_add_up(const Invoice& document, const std::vector<InvoiceLine>& lines,
                         const std::vector<VatBreakdownGroup>& group_vat);

// What does not add up of a document whose stored lines and figures a save
// keeps: net, each line's total, the VAT of its groups as stored against its
// VAT total, and the total.
std::vector<std::string> stored_totals_faults(const Invoice& document,
                                              const std::vector<InvoiceLine>& lines);

}  // namespace tarvelo::invoices
