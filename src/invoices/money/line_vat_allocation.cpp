// Sharing a VAT group's VAT over its lines.
#include "invoices/money/line_vat_allocation.h"

#include <algorithm>
#include <cstdint>
#include <numeric>

namespace tarvelo::invoices {

namespace {

using support::Decimal;
using support::Rounding;

constexpr int kExactPlaces = 8;

Decimal cents(const Decimal& value) { return value.quantize(2, Rounding::HalfUp); }

Decimal exact_vat(const InvoiceLine& line) {
  return (cents(line.line_subtotal) * line.vat_rate)
      .divide(Decimal::from_int(100), kExactPlaces, Rounding::HalfUp);
}

// Sets the group's lines to sum to `target`.
void share_group(std::vector<InvoiceLine>& lines, const std::vector<std::size_t>& members,
                 const Decimal& target) {
  if (members.empty()) return;
  std::vector<Decimal> remainder;
  std::vector<bool> negative;  // the line's own VAT is below 0,00
  remainder.reserve(members.size());
  negative.reserve(members.size());
  Decimal sum = Decimal::from_minor(0, 2);
  for (std::size_t index : members) {
    InvoiceLine& line = lines[index];
    const Decimal exact = exact_vat(line);
    line.line_vat = cents(exact);
    remainder.push_back(exact - line.line_vat);
    negative.push_back(exact < Decimal());
    sum += line.line_vat;
  }
  std::int64_t difference = (cents(target) - sum).to_minor(2);
  if (difference != 0) {
    // Short of VAT: the largest remainders first; over: the smallest first.
    std::vector<std::size_t> order(members.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    const bool up = difference > 0;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
      return up ? remainder[a] > remainder[b] : remainder[a] < remainder[b];
    });
    const Decimal cent = Decimal::from_minor(up ? 1 : -1, 2);
    // A line's share never crosses 0,00 against its own VAT: a cent is taken
    // from a line that has one (a credit line of 0,02 at 5 % keeps 0,00 when
    // its group's VAT is below its lines' own).
    for (std::size_t step = 0, skipped = 0; difference != 0 && skipped < order.size(); ++step) {
      const std::size_t at = order[step % order.size()];
      InvoiceLine& line = lines[members[at]];
      const Decimal shared = line.line_vat + cent;
      if (negative[at] ? shared > Decimal() : shared < Decimal()) {
        ++skipped;
        continue;
      }
      skipped = 0;
      line.line_vat = shared;
      difference += up ? -1 : 1;
    }
  }
  for (std::size_t index : members) {
    InvoiceLine& line = lines[index];
    line.line_subtotal = cents(line.line_subtotal);
    line.line_total = line.line_subtotal + line.line_vat;
  }
}

}  // namespace

Decimal own_line_vat(const InvoiceLine& line) { return cents(exact_vat(line)); }

void allocate_line_vat(std::vector<InvoiceLine>& lines) {
  for (const VatBreakdownGroup& group : vat_breakdown(lines))
    share_group(lines, group.line_indexes, group.vat);
}

void allocate_line_vat(std::vector<InvoiceLine>& lines,
                       const std::vector<VatBreakdownGroup>& group_vat) {
  for (const VatBreakdownGroup& group : vat_breakdown(lines)) {
    const VatGroupKey key = vat_group_key(group);
    auto given = std::find_if(group_vat.begin(), group_vat.end(),
                              [&](const VatBreakdownGroup& g) { return vat_group_key(g) == key; });
    if (given == group_vat.end()) {
      Decimal own = Decimal::from_minor(0, 2);
      for (std::size_t index : group.line_indexes) own += own_line_vat(lines[index]);
      share_group(lines, group.line_indexes, own);
    } else {
      share_group(lines, group.line_indexes, given->vat);
    }
  }
}

}  // namespace tarvelo::invoices
