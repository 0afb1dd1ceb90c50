// The VAT breakdown of a document: its lines grouped by e-invoice VAT
// category, rate and exemption reason, each group's taxable amount and its
// VAT. A group's VAT is worked out from the group's taxable amount
// (taxable x rate / 100, rounded once), not added up from the lines' rounded
// VAT, so that many small lines cannot drift away from the rate (200 lines of
// 0,10 at 5 % carry 1,00 VAT, not 2,00). The document's VAT total is the sum
// of the groups; the stored totals, the checks and the e-invoice all read it
// from here, so they agree.
//
// A credit invoice is the exception: what it returns of a rate's VAT depends
// on the credits before it (credit_vat.h), so it is stored in its lines, and
// a credit's group VAT is the sum of its lines' stored VAT.
//
// Pure functions over the lines given; thread-safe.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "invoices/invoice_line.h"
#include "support/decimal.h"

namespace tarvelo::invoices {

struct VatBreakdownGroup {
  std::string category;   // UNCL5305 code (get_vat_category)
  support::Decimal rate;  // the lines' rate, two places
  // The exemption reason, only for the categories that require one (empty
  // otherwise, also when a line lacks it).
  std::string reason;
  support::Decimal taxable = support::Decimal::from_minor(0, 2);
  support::Decimal vat = support::Decimal::from_minor(0, 2);
  // The positions in `lines` of the group's lines, ascending.
  std::vector<std::size_t> line_indexes;
};

// The groups in the order of their first lines. For a final or advance
// invoice each group's VAT is taxable x rate / 100, rounded once. With
// `credit_note` the groups add the lines' absolute net amounts and take as
// VAT the sum of the lines' absolute stored line_vat.
std::vector<VatBreakdownGroup> vat_breakdown(const std::vector<InvoiceLine>& lines,
                                             bool credit_note = false);

// The sum of the groups' VAT: the document's VAT total.
support::Decimal breakdown_vat_total(const std::vector<VatBreakdownGroup>& groups);
support::Decimal document_vat_total(const std::vector<InvoiceLine>& lines,
                                    bool credit_note = false);

// The groups of a stored document with the VAT it states for each, adding
// up to `stored_vat_total` (a credit's sign ignored) wherever one reading
// does: first vat_breakdown's; else each group's lines' VAT added up (a
// document stored when the VAT total was the lines' sum); else each group's
// taxable x rate / 100 rounded once (a credit an earlier version stored while
// its lines kept their own rounding: ten lines of 12,50 at 21 % carry 2,63
// each and 26,25 as a group). When none adds up, vat_breakdown's, which the
// checks then refuse. The PDF, the e-invoice and the checks read a stored
// document's VAT per group from here.
std::vector<VatBreakdownGroup> stored_vat_breakdown(const std::vector<InvoiceLine>& lines,
                                                    bool credit_note,
                                                    const support::Decimal& stored_vat_total);

// The group a line belongs to in vat_breakdown: equal keys, one group.
struct VatGroupKey {
  std::string category;
  support::Decimal rate;
  std::string reason;
  bool operator==(const VatGroupKey&) const = default;
};
VatGroupKey vat_group_key(const InvoiceLine& line);
VatGroupKey vat_group_key(const VatBreakdownGroup& group);

}  // namespace tarvelo::invoices
