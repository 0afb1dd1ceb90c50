// The line VAT arithmetic of the line-VAT steps, as they ran it.
#include "invoices/migrations/frozen_line_vat.h"

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <tuple>

#include "invoices/codes/einvoice_vat_references.h"
#include "invoices/codes/xml_mappings.h"

namespace tarvelo::invoices::frozen {

namespace {

using support::Decimal;
using support::Rounding;

// The exact line VAT keeps eight places, so the remainders that share_group ranks by still tell
// lines apart after the cents are cut off.
constexpr int kExactPlaces = 8;

Decimal cents(const Decimal& value) { return value.quantize(2, Rounding::HalfUp); }

Decimal exact_vat(const InvoiceLine& line) {
  return (cents(line.line_subtotal) * line.vat_rate)
      .divide(Decimal::from_int(100), kExactPlaces, Rounding::HalfUp);
}

// A group's VAT is rounded once from its summed taxable amount, not summed from the rounded lines.
// For example, 10.01 at rate 24 gives 2.4024, which rounds to 2.40.
Decimal once(const VatGroup& group) {
  return (group.taxable * group.rate).divide(Decimal::from_int(100), 2, Rounding::HalfUp);
}

Decimal total_of(const std::vector<VatGroup>& groups) {
  Decimal total = Decimal::from_minor(0, 2);
  for (const VatGroup& group : groups) total += group.vat;
  return total;
}

// Lines whose category needs no reference leave reason empty, so for them only category and rate
// decide the group.
bool same_key(const VatGroup& a, const VatGroup& b) {
  return std::tie(a.category, a.rate, a.reason) == std::tie(b.category, b.rate, b.reason);
}

// Sets the group's lines to sum to `target`.
void share_group(std::vector<InvoiceLine>& lines, const std::vector<std::size_t>& members,
                 const Decimal& target) {
  // An empty member list leaves every line untouched, including its subtotal and total.
  if (members.empty()) return;
  std::vector<Decimal> remainder;
  std::vector<bool> negative;
  Decimal sum = Decimal::from_minor(0, 2);
  for (std::size_t index : members) {
    InvoiceLine& line = lines[index];
    const Decimal exact = exact_vat(line);
    line.line_vat = cents(exact);
    remainder.push_back(exact - line.line_vat);
    negative.push_back(exact < Decimal());
    sum += line.line_vat;
  }
  // The cents still to hand out. For example, three lines of exact 0.3333 each round to 0.33,
  // summing to 0.99; a target of 1.00 leaves +1, which goes to the first line.
  std::int64_t difference = (cents(target) - sum).to_minor(2);
  if (difference != 0) {
    std::vector<std::size_t> order(members.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    const bool up = difference > 0;
    // When cents are added, the largest remainders come first; when cents are taken, the most
    // negative come first. The stable sort keeps member order on ties, so the earlier line wins.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
      return up ? remainder[a] > remainder[b] : remainder[a] < remainder[b];
    });
    const Decimal cent = Decimal::from_minor(up ? 1 : -1, 2);
    // The modulo walks the order again when the difference exceeds the member count. The loop
    // stops once every member has refused a cent in a row, which can leave part of the difference
    // unshared.
    for (std::size_t step = 0, skipped = 0; difference != 0 && skipped < order.size(); ++step) {
      const std::size_t at = order[step % order.size()];
      InvoiceLine& line = lines[members[at]];
      const Decimal shared = line.line_vat + cent;
      // A cent that would carry a line's VAT past zero, against the sign of its exact VAT, is
      // refused. A line with exact VAT of zero counts as non-negative.
      if (negative[at] ? shared > Decimal() : shared < Decimal()) {
        ++skipped;
        continue;
      }
      skipped = 0;
      line.line_vat = shared;
      difference += up ? -1 : 1;
    }
  }
  // Every member's subtotal is rounded to cents and its total rebuilt, even when no cent moved.
  for (std::size_t index : members) {
    InvoiceLine& line = lines[index];
    line.line_subtotal = cents(line.line_subtotal);
    line.line_total = line.line_subtotal + line.line_vat;
  }
}

}  // namespace

Decimal own_line_vat(const InvoiceLine& line) { return cents(exact_vat(line)); }

std::vector<VatGroup> vat_groups(const std::vector<InvoiceLine>& lines, bool credit_note) {
  std::vector<VatGroup> groups;
  for (std::size_t index = 0; index < lines.size(); ++index) {
    const InvoiceLine& line = lines[index];
    VatGroup key;
    key.category = get_vat_category(line);
    key.rate = cents(line.vat_rate);
    if (vat_category_requires_reference(key.category))
      key.reason =
          normalize_vat_reference(line.vat_reference, line.vat_reference_custom).reason_text;
    auto group = std::find_if(groups.begin(), groups.end(),
                              [&](const VatGroup& g) { return same_key(g, key); });
    // New groups are appended, so groups keep the order of their first lines and line_indexes stay
    // ascending.
    if (group == groups.end()) group = groups.insert(groups.end(), std::move(key));
    group->line_indexes.push_back(index);
    const Decimal net = cents(line.line_subtotal);
    // A credit note sums absolute nets and absolute stored line VAT instead of recomputing the
    // VAT.
    group->taxable += credit_note ? net.abs() : net;
    if (credit_note) group->vat += cents(line.line_vat).abs();
  }
  // Outside credit notes, a group's VAT is always its taxable amount rounded once.
  if (!credit_note)
    for (VatGroup& group : groups) group.vat = once(group);
  return groups;
}

Decimal document_vat_total(const std::vector<InvoiceLine>& lines) {
  return total_of(vat_groups(lines));
}

void share_line_vat(std::vector<InvoiceLine>& lines) {
  for (const VatGroup& group : vat_groups(lines)) share_group(lines, group.line_indexes, group.vat);
}

void share_line_vat(std::vector<InvoiceLine>& lines, const std::vector<VatGroup>& given) {
  for (const VatGroup& group : vat_groups(lines)) {
    auto found = std::find_if(given.begin(), given.end(),
                              [&](const VatGroup& g) { return same_key(g, group); });
    if (found != given.end()) {
      share_group(lines, group.line_indexes, found->vat);
      continue;
    }
    Decimal own = Decimal::from_minor(0, 2);
    // The lines' own rounded VAT as the target gives a zero difference, so each line keeps its own
    // rounding.
    for (std::size_t index : group.line_indexes) own += own_line_vat(lines[index]);
    share_group(lines, group.line_indexes, own);
  }
}

std::vector<VatGroup> stored_vat_groups(const std::vector<InvoiceLine>& lines, bool credit_note,
                                        const Decimal& stored_vat_total) {
  // A credit note's groups hold absolute VAT, so the stored total is compared without its sign.
  const Decimal stated = credit_note ? cents(stored_vat_total).abs() : cents(stored_vat_total);
  const std::vector<VatGroup> groups = vat_groups(lines, credit_note);
  if (total_of(groups) == stated) return groups;
  std::vector<VatGroup> summed = groups;
  for (VatGroup& group : summed) {
    group.vat = Decimal::from_minor(0, 2);
    for (std::size_t index : group.line_indexes) group.vat += cents(lines[index].line_vat);
    if (credit_note) group.vat = group.vat.abs();
  }
  if (total_of(summed) == stated) return summed;
  // Outside credit notes this reading equals the first one, because vat_groups already rounded
  // each group once.
  std::vector<VatGroup> rounded = groups;
  for (VatGroup& group : rounded) group.vat = once(group);
  if (total_of(rounded) == stated) return rounded;
  return groups;
}

}  // namespace tarvelo::invoices::frozen
