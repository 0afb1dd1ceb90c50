// What is left to credit of a final invoice, VAT group by VAT group, and the
// VAT a new credit invoice takes of each group.
//
// A credit returns taxable amounts of the original's groups (category, rate
// and exemption reason, vat_breakdown.h). Its VAT of a group is cumulative:
// the VAT of everything credited of the group so far, this credit included,
// rounded once (taxable x rate / 100), less what the earlier credits took of
// that group's VAT. So partial credits never run ahead of the original's VAT
// and the credit that returns all that is left of a group takes exactly all
// that is left of its VAT: an invoice credited at once, line by line or in
// any steps ends at 0,00. The difference from a credit's own rounding is at
// most a cent a group. The result is stored in the credit's lines
// (line_vat_allocation.h) and read back from them.
//
// "Earlier credits" are the original's credit invoices in prepared or sent
// (as credited_total_for_invoice counts them), leaving out the credit being
// edited. Reads this thread's connection; errors: db::DatabaseError.
#pragma once

#include <optional>
#include <vector>

#include "invoices/invoice.h"
#include "invoices/invoice_line.h"
#include "invoices/money/vat_breakdown.h"
#include "support/decimal.h"

namespace tarvelo::invoices {

struct CreditGroupBalance {
  // The original's group: its taxable amount and, as VAT, what the original
  // states it charged of that group (stored_vat_breakdown: the VAT table of
  // its PDF and e-invoice). For a document of this version that is the sum
  // of its lines' line_vat; one an earlier release kept with each line's own
  // rounding states its groups rounded once, even where the lines' sums add
  // up to the same VAT total (26,25 + 0,05, not the lines' 26,30 + 0,00).
  // The VAT the earlier credits took is read the same way.
  VatBreakdownGroup original;
  support::Decimal credited_taxable = support::Decimal::from_minor(0, 2);
  support::Decimal credited_vat = support::Decimal::from_minor(0, 2);

  support::Decimal taxable_left() const { return original.taxable - credited_taxable; }
  support::Decimal vat_left() const { return original.vat - credited_vat; }
};

// The original's groups in the order of its lines, with what its earlier
// credits (leaving out `exclude` when given) took of each; a credited group
// the original does not have is added after them with an original of 0,00.
std::vector<CreditGroupBalance> credit_balance(const Invoice& original,
                                               const Invoice* exclude = nullptr);

// What is left to credit of a final invoice, VAT group by VAT group and in
// all: the one answer that the credit page's remaining amount and its guard,
// the save's limit and the original's credit status all read (the pages
// read it once, under the save's DocumentLock when they post). In all it is
// the groups added up: the taxable amount and VAT the earlier credits took,
// and what is left of both. That is the original's line totals less its
// credits' line totals, which for documents that add up (totals_check.h) is
// the total less the credits' totals, as the reports sum them in SQL; a
// document of an earlier version whose lines round apart from its stored
// total is credited in full once every group is, not a cent short.
// Example: an original of 100,00 + 21,00 VAT credited by 40,00 + 8,40 has
// 48,40 credited and 72,60 left.
struct CreditLeft {
  std::vector<CreditGroupBalance> groups;
  support::Decimal credited = support::Decimal::from_minor(0, 2);
  support::Decimal left = support::Decimal::from_minor(0, 2);
};

// credit_balance of the original (leaving out `exclude`), added up.
CreditLeft credit_left(const Invoice& original, const Invoice* exclude = nullptr);
// `before` with the credit `credit_lines` (its lines as stored) counted in
// too: what is left once that credit is saved.
CreditLeft credit_left_after(const CreditLeft& before,
                             const std::vector<InvoiceLine>& credit_lines);

// The groups of `credit_lines` (the new credit's lines, positive amounts)
// with the VAT each takes: round((credited_taxable + taxable) x rate / 100)
// less credited_vat, all that is left of the group's VAT when it returns all
// that is left of its taxable amount, and never below 0,00 nor above what is
// left of the group's VAT. Feed it to allocate_line_vat.
std::vector<VatBreakdownGroup> credit_vat_groups(const std::vector<CreditGroupBalance>& balance,
                                                 const std::vector<InvoiceLine>& credit_lines);

// The first group of `credit_lines` whose taxable amount is above what is
// left of it, with its balance; none when every group fits.
struct CreditGroupExcess {
  CreditGroupBalance balance;
  support::Decimal requested;
};
std::optional<CreditGroupExcess> credit_group_excess(const std::vector<CreditGroupBalance>& balance,
                                                     const std::vector<InvoiceLine>& credit_lines);

// Every line of the original has come back in full: the quantity returns of
// its counting credits add up, line by line, to the line's quantity.
bool every_line_returned(const Invoice& original);

// One credit of all that is left of each VAT group, whatever mix of returns
// and discounts came before: the cents of a line both discounted and partly
// returned, which no return of 0,001 and no 0,01 % discount can reach, and
// the cent or two that credits an earlier release let run apart left once
// every line came back. A price correction of 1 "korekcija" per group with
// something left, on the group's first original line, its net all that is
// left of the group's taxable amount, so credit_vat_groups gives it all
// that is left of the group's VAT. Empty when nothing is left, or when a
// group is left below 0,00 in either, which no credit can take back.
std::vector<InvoiceLine> rest_credit_lines(const std::vector<InvoiceLine>& original_lines,
                                           const std::vector<CreditGroupBalance>& balance);

// The net of a credit line returning `returned` of `original` when earlier
// credits already returned `returned_before` of it: cumulative, as a
// group's VAT is, round((before + returned) x price) - round(before x
// price). Fractional quantities rounded per return would run ahead of the
// line's net (three returns of 0,5 kg x 0,33 are 0,51 of a 0,50 line); so
// partial returns never do, and the return that completes the line takes
// exactly what is left of its net. Within a cent of round(returned x price).
support::Decimal quantity_return_net(const InvoiceLine& original,
                                     const support::Decimal& returned_before,
                                     const support::Decimal& returned);

}  // namespace tarvelo::invoices
