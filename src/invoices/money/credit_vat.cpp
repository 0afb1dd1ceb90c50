// The credit balance of a final invoice per VAT group.
#include "invoices/money/credit_vat.h"

#include <algorithm>
#include <map>

#include "db/database.h"
#include "framework/model_query.h"
#include "invoices/financial_status.h"
#include "invoices/invoice_line.h"

namespace tarvelo::invoices {

namespace {

using support::Decimal;

// A document's groups with the VAT it states for each, as its PDF's VAT
// table and its e-invoice state them: the original's what it charged, an
// earlier credit's what it took back. One reading for every document,
// whichever version stored it (stored_vat_breakdown).
std::vector<VatBreakdownGroup> stated_groups(const Invoice& document) {
  return stored_vat_breakdown(lines_of(document.id), document.is_credit_note(), document.vat_total);
}

// A linear search by the group key (category, rate, reason); it returns balance.end() when the
// group is absent, and every caller tests for that before reading through it.
std::vector<CreditGroupBalance>::const_iterator find_group(
    const std::vector<CreditGroupBalance>& balance, const VatGroupKey& key) {
  return std::find_if(balance.begin(), balance.end(), [&](const CreditGroupBalance& b) {
    return vat_group_key(b.original) == key;
  });
}

// Adds what credits took of each group (`credited`, grouped as
// vat_breakdown groups a credit's lines) to `balance`; a group the original
// does not have is added with an original of 0,00.
void count_credited(std::vector<CreditGroupBalance>& balance,
                    const std::vector<VatBreakdownGroup>& credited) {
  for (const VatBreakdownGroup& group : credited) {
    const VatGroupKey key = vat_group_key(group);
    auto found = find_group(balance, key);
    if (found == balance.end()) {
      CreditGroupBalance entry;
      entry.original.category = key.category;
      entry.original.rate = key.rate;
      entry.original.reason = key.reason;
      balance.push_back(std::move(entry));
      // push_back may reallocate the vector, so the iterator found before it is reset to the new
      // last entry rather than reused.
      found = balance.end() - 1;
    }
    // find_group hands back a const_iterator, so the entry is reached again by its index to be
    // changed.
    CreditGroupBalance& entry = balance[static_cast<std::size_t>(found - balance.begin())];
    entry.credited_taxable += group.taxable;
    entry.credited_vat += group.vat;
  }
}

// Takes the groups by value so they can be moved into the result once summed. With two groups,
// 100,00 + 21,00 credited 40,00 + 8,40 and 50,00 + 0,00 untouched, credited is 48,40 and left is
// 60,00 + 12,60 + 50,00 = 122,60.
CreditLeft added_up(std::vector<CreditGroupBalance> groups) {
  CreditLeft out;
  for (const CreditGroupBalance& group : groups) {
    out.credited += group.credited_taxable + group.credited_vat;
    out.left += group.taxable_left() + group.vat_left();
  }
  out.groups = std::move(groups);
  return out;
}

}  // namespace

std::vector<CreditGroupBalance> credit_balance(const Invoice& original, const Invoice* exclude) {
  std::vector<CreditGroupBalance> balance;
  for (VatBreakdownGroup& group : stated_groups(original)) {
    CreditGroupBalance entry;
    // These indexes point into the original's lines, and nothing that reads the balance uses them.
    group.line_indexes.clear();
    entry.original = std::move(group);
    balance.push_back(std::move(entry));
  }
  // With no exclude the id filter is id <> 0, which leaves every stored credit of the original in.
  const std::vector<Invoice> earlier = invoice_model().list(
      framework::Query()
          .where("original_invoice", original.id)
          .where("document_type", std::string(DOCUMENT_TYPE_CREDIT))
          .where_in("status", status_values(APPLICABLE_CREDIT_NOTE_STATUSES))
          .where("id", framework::Op::Ne, exclude ? exclude->id : std::int64_t{0}));
  // The credits only add into their groups, so the order they are read in does not change the
  // balance.
  for (const Invoice& credit : earlier) count_credited(balance, stated_groups(credit));
  return balance;
}

CreditLeft credit_left(const Invoice& original, const Invoice* exclude) {
  return added_up(credit_balance(original, exclude));
}

CreditLeft credit_left_after(const CreditLeft& before,
                             const std::vector<InvoiceLine>& credit_lines) {
  // Works on a copy, so `before` stays as it was and can be reused for another candidate credit.
  std::vector<CreditGroupBalance> groups = before.groups;
  count_credited(groups, vat_breakdown(credit_lines, true));
  return added_up(std::move(groups));
}

std::vector<VatBreakdownGroup> credit_vat_groups(const std::vector<CreditGroupBalance>& balance,
                                                 const std::vector<InvoiceLine>& credit_lines) {
  std::vector<VatBreakdownGroup> groups = vat_breakdown(credit_lines, true);
  for (VatBreakdownGroup& group : groups) {
    auto found = find_group(balance, vat_group_key(group));
    if (found == balance.end()) continue;  // refused by credit_group_excess; keeps its own VAT
    const Decimal left = std::max(found->vat_left(), Decimal::from_minor(0, 2));
    // Reaching or passing what is left of the taxable amount takes all the VAT that is left. For
    // example, 100,00 at 21 % with 21,00 VAT, one earlier credit of 33,33 taking 7,00, and a last
    // credit of 33,34 gets 21,00 - 7,00 - 7,00 = 7,00.
    if (group.taxable >= found->taxable_left()) {
      group.vat = left;
      continue;
    }
    // The VAT of everything credited so far, this credit included, is rounded once. For a second
    // credit of 33,33 in that example, round(66,66 x 21 / 100) = round(13,9986) = 14,00, less the
    // 7,00 already taken, gives 7,00.
    const Decimal cumulative = ((found->credited_taxable + group.taxable) * group.rate)
                                   .divide(Decimal::from_int(100), 2, support::Rounding::HalfUp);
    // left is never below 0,00 (see the max above), so the clamp's bounds are always in order.
    group.vat = std::clamp(cumulative - found->credited_vat, Decimal::from_minor(0, 2), left);
  }
  return groups;
}

std::optional<CreditGroupExcess> credit_group_excess(const std::vector<CreditGroupBalance>& balance,
                                                     const std::vector<InvoiceLine>& credit_lines) {
  for (const VatBreakdownGroup& group : vat_breakdown(credit_lines, true)) {
    auto found = find_group(balance, vat_group_key(group));
    // A group the original lacks gets an entry with 0,00 left, so any positive taxable amount in
    // it counts as excess.
    CreditGroupBalance entry;
    if (found != balance.end()) {
      entry = *found;
    } else {
      entry.original.category = group.category;
      entry.original.rate = group.rate;
      entry.original.reason = group.reason;
    }
    if (group.taxable > entry.taxable_left()) return CreditGroupExcess{entry, group.taxable};
  }
  return std::nullopt;
}

bool every_line_returned(const Invoice& original) {
  const std::vector<InvoiceLine> lines = lines_of(original.id);
  // An original with no lines is never reported as fully returned.
  if (lines.empty()) return false;
  std::map<std::int64_t, Decimal> returned;
  for (const db::Row& row : db::connection().query(
           "SELECT l.original_line_id, COALESCE(SUM(l.credit_return_quantity), 0) "
           "FROM invoices_invoiceline l JOIN invoices_invoice c ON c.id = l.invoice_id "
           "WHERE c.original_invoice_id = ? AND c.document_type = ? AND " +
               applicable_credit_status_sql("c") +
               " AND l.credit_correction_type = ? AND l.original_line_id IS NOT NULL "
               "GROUP BY l.original_line_id",
           original.id, std::string(DOCUMENT_TYPE_CREDIT), std::string(CREDIT_CORRECTION_QUANTITY)))
    returned[row.get_int(0)] = Decimal::from_minor(row.get_int(1), 3);
  return std::all_of(lines.begin(), lines.end(), [&](const InvoiceLine& line) {
    auto found = returned.find(line.id);
    // A return above the line's quantity also counts as complete.
    return found != returned.end() && found->second >= line.quantity;
  });
}

std::vector<InvoiceLine> rest_credit_lines(const std::vector<InvoiceLine>& original_lines,
                                           const std::vector<CreditGroupBalance>& balance) {
  const Decimal zero = Decimal::from_minor(0, 2);
  std::vector<InvoiceLine> out;
  for (const VatBreakdownGroup& group : vat_breakdown(original_lines)) {
    auto found = find_group(balance, vat_group_key(group));
    if (found == balance.end()) continue;
    const Decimal taxable = found->taxable_left(), vat = found->vat_left();
    // A single group left below 0,00 drops every line already built, not just that group's.
    if (taxable < zero || vat < zero) return {};
    if (taxable == zero && vat == zero) continue;
    // The group's first original line supplies the product, description and VAT fields of the
    // correcting line.
    const InvoiceLine& original = original_lines[group.line_indexes.front()];
    InvoiceLine line;
    line.original_line = original.id;
    line.product_service = original.product_service;
    line.description = original.description;
    line.unit_code = original.unit_code;
    line.vat_rate = original.vat_rate;
    line.vat_category = original.vat_category;
    line.vat_reference = original.vat_reference;
    line.vat_reference_custom = original.vat_reference_custom;
    line.credit_correction_type = std::string(CREDIT_CORRECTION_PRICE);
    // The quantity is 1,000, so the line's net is exactly unit_price, which is what is left of the
    // group's taxable amount.
    line.quantity = Decimal::from_minor(1000, 3);
    line.unit = std::string(CREDIT_UNIT);
    line.unit_price = taxable;
    line.line_subtotal = taxable;
    line.line_vat = vat;
    line.line_total = taxable + vat;
    out.push_back(std::move(line));
  }
  return out;
}

support::Decimal quantity_return_net(const InvoiceLine& original,
                                     const support::Decimal& returned_before,
                                     const support::Decimal& returned) {
  const auto cents = [](const support::Decimal& value) {
    return value.quantize(2, support::Rounding::HalfUp);
  };
  // For a 1,5 kg line at 0,33, three returns of 0,5 give 0,17, then 0,33 - 0,17 = 0,16, then 0,50
  // - 0,33 = 0,17. Together that is the line's 0,50.
  return cents((returned_before + returned) * original.unit_price) -
         cents(returned_before * original.unit_price);
}

}  // namespace tarvelo::invoices
