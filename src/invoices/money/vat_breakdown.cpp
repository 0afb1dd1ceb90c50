// The VAT breakdown of a document's lines.
#include "invoices/money/vat_breakdown.h"

#include <algorithm>
#include <tuple>

#include "invoices/codes/einvoice_vat_references.h"
#include "invoices/codes/xml_mappings.h"

namespace tarvelo::invoices {

namespace {

using support::Decimal;

// Rounds half up to two places: 2,625 becomes 2,63.
Decimal cents(const Decimal& value) { return value.quantize(2, support::Rounding::HalfUp); }

}  // namespace

VatGroupKey vat_group_key(const InvoiceLine& line) {
  VatGroupKey key;
  key.category = get_vat_category(line);
  // The rate is rounded before it becomes part of the key, so 21 and 21,00 fall into one group.
  key.rate = cents(line.vat_rate);
  // A reason is keyed only for categories that require one, so lines that differ only in an
  // unneeded reference share a group.
  if (vat_category_requires_reference(key.category))
    key.reason = normalize_vat_reference(line.vat_reference, line.vat_reference_custom).reason_text;
  return key;
}

VatGroupKey vat_group_key(const VatBreakdownGroup& group) {
  // Gives the same fields as the line key, so a group of vat_breakdown is found by the key of any
  // of its lines.
  return {group.category, group.rate, group.reason};
}

std::vector<VatBreakdownGroup> vat_breakdown(const std::vector<InvoiceLine>& lines,
                                             bool credit_note) {
  std::vector<VatBreakdownGroup> groups;
  for (std::size_t index = 0; index < lines.size(); ++index) {
    const InvoiceLine& line = lines[index];
    VatGroupKey line_key = vat_group_key(line);
    VatBreakdownGroup key;
    key.category = std::move(line_key.category);
    key.rate = line_key.rate;
    key.reason = std::move(line_key.reason);
    auto same = [&](const VatBreakdownGroup& g) {
      return std::tie(g.category, g.rate, g.reason) == std::tie(key.category, key.rate, key.reason);
    };
    // A linear search appends a new group at the end, which keeps the groups in the order of their
    // first lines.
    auto group = std::find_if(groups.begin(), groups.end(), same);
    if (group == groups.end()) group = groups.insert(groups.end(), std::move(key));
    group->line_indexes.push_back(index);
    // Each line's net is rounded before it is added; a credit adds the absolute value, so a
    // credit's taxable amount is positive.
    const Decimal net = cents(line.line_subtotal);
    group->taxable += credit_note ? net.abs() : net;
    // For a credit the group VAT is the sum of its lines' rounded absolute VAT; for other
    // documents it stays zero until the pass below.
    if (credit_note) group->vat += cents(line.line_vat).abs();
  }
  // The VAT is computed once per group: a taxable 30,00 at 21 gives 630,00 / 100 = 6,30.
  if (!credit_note)
    for (VatBreakdownGroup& group : groups)
      group.vat =
          (group.taxable * group.rate).divide(Decimal::from_int(100), 2, support::Rounding::HalfUp);
  return groups;
}

Decimal breakdown_vat_total(const std::vector<VatBreakdownGroup>& groups) {
  Decimal total = Decimal::from_minor(0, 2);
  for (const VatBreakdownGroup& group : groups) total += group.vat;
  return total;
}

Decimal document_vat_total(const std::vector<InvoiceLine>& lines, bool credit_note) {
  return breakdown_vat_total(vat_breakdown(lines, credit_note));
}

std::vector<VatBreakdownGroup> stored_vat_breakdown(const std::vector<InvoiceLine>& lines,
                                                    bool credit_note,
                                                    const Decimal& stored_vat_total) {
  const Decimal stated = credit_note ? cents(stored_vat_total).abs() : cents(stored_vat_total);
  const std::vector<VatBreakdownGroup> groups = vat_breakdown(lines, credit_note);
  // Three readings are tried in order, and the first whose sum equals the stated total is
  // returned.
  if (breakdown_vat_total(groups) == stated) return groups;
  std::vector<VatBreakdownGroup> summed = groups;
  for (VatBreakdownGroup& group : summed) {
    group.vat = Decimal::from_minor(0, 2);
    for (std::size_t index : group.line_indexes) group.vat += cents(lines[index].line_vat);
    // For a credit the sign is dropped after the group's lines are summed.
    if (credit_note) group.vat = group.vat.abs();
  }
  if (breakdown_vat_total(summed) == stated) return summed;
  std::vector<VatBreakdownGroup> once = groups;
  // Unlike vat_breakdown, this reading also recomputes a credit's VAT from its taxable amount: ten
  // lines of 12,50 at 21 give 26,25, while the lines carry 26,30.
  for (VatBreakdownGroup& group : once)
    group.vat =
        (group.taxable * group.rate).divide(Decimal::from_int(100), 2, support::Rounding::HalfUp);
  if (breakdown_vat_total(once) == stated) return once;
  // When no reading matches, the first reading is returned unchanged.
  return groups;
}

}  // namespace tarvelo::invoices
