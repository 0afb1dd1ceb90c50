// Whether a document's lines add up to its totals.
#include "invoices/money/totals_check.h"

#include <algorithm>

#include "support/logging.h"

namespace tarvelo::invoices {

namespace {

using support::Decimal;

// Renders a figure with two decimal places, so a stored figure and a summed figure appear in a
// fault text in the same form.
std::string money(const Decimal& value) { return value.to_string(2); }

}  // namespace

std::vector<std::string> totals_faults(const Invoice& document,
                                       const std::vector<InvoiceLine>& lines,
                                       const std::vector<VatBreakdownGroup>& group_vat) {
  std::vector<std::string> faults;
  // Every fault reads "<what> <stored> is not <sum>": the figure the document or line holds comes
  // first, and the figure the lines add up to comes second.
  const auto fault = [&](const std::string& what, const Decimal& stored, const Decimal& sum) {
    faults.push_back(what + " " + money(stored) + " is not " + money(sum));
  };
  // Both sums start at zero with two places and add the lines' stored amounts as they are; net is
  // compared with the subtotal and line_totals with the total.
  Decimal net = Decimal::from_minor(0, 2), line_totals = Decimal::from_minor(0, 2);
  for (const InvoiceLine& line : lines) {
    net += line.line_subtotal;
    line_totals += line.line_total;
    // A line's total must equal its net plus its VAT exactly. A mismatch is recorded and the loop
    // goes on, so every such line is named in one pass.
    if (line.line_total != line.line_subtotal + line.line_vat)
      fault("the total of line '" + line.description + "'", line.line_total,
            line.line_subtotal + line.line_vat);
  }
  Decimal vat = Decimal::from_minor(0, 2);
  // The groups are formed again from the lines, so a group the lines have but group_vat lacks is
  // reported; an entry of group_vat that matches no line's group is never looked at.
  for (const VatBreakdownGroup& group : vat_breakdown(lines, document.is_credit_note())) {
    const VatGroupKey key = vat_group_key(group);
    const std::string name = "the VAT of group " + group.category + " " + money(group.rate) +
                             (group.reason.empty() ? "" : " (" + group.reason + ")");
    Decimal carried = Decimal::from_minor(0, 2);
    // The absolute value is compared, so a credit's lines of -2,10 and -4,20 carry 6,30, which
    // matches a group VAT of 6,30.
    for (std::size_t index : group.line_indexes) carried += lines[index].line_vat;
    auto worked_out =
        std::find_if(group_vat.begin(), group_vat.end(),
                     [&](const VatBreakdownGroup& g) { return vat_group_key(g) == key; });
    if (worked_out == group_vat.end()) {
      faults.push_back(name + " was not worked out");
      // A group that was not worked out adds nothing to the VAT sum that the document's VAT total
      // is compared with.
      continue;
    }
    if (carried.abs() != worked_out->vat)
      fault(name + " its lines carry", carried, worked_out->vat);
    // The VAT total is checked against the sum of the worked-out group VAT, not the lines' VAT:
    // lines carrying 2,10 and 4,20 in a group worked out as 6,30 give 6,30.
    vat += worked_out->vat;
  }
  if (document.subtotal != net) fault("the net", document.subtotal, net);
  if (document.vat_total != vat) fault("the VAT total", document.vat_total, vat);
  if (document.total != document.subtotal + document.vat_total)
    fault("the total", document.total, document.subtotal + document.vat_total);
  // The total must match both the stored net plus VAT and the sum of the line totals: line totals
  // of 12,10 and 24,20 require 36,30.
  if (document.total != line_totals)
    fault("the total against its lines", document.total, line_totals);
  return faults;
}

void check_totals_add_up(const Invoice& document, const std::vector<InvoiceLine>& lines,
                         const std::vector<VatBreakdownGroup>& group_vat) {
  const std::vector<std::string> faults = totals_faults(document, lines, group_vat);
  if (faults.empty()) return;
  // All faults go into one message, each followed by ";", which is both logged and carried by the
  // exception.
  std::string message = "Document " + document.invoice_number + " does not add up, not stored:";
  for (const std::string& f : faults) message += " " + f + ";";
  support::get_logger("tarvelo.invoices").error(message);
  throw DocumentTotalsError(message);
}

std::vector<std::string> stored_totals_faults(const Invoice& document,
                                              const std::vector<InvoiceLine>& lines) {
  std::vector<std::string> faults;
  Decimal net = Decimal::from_minor(0, 2);
  for (const InvoiceLine& line : lines) {
    net += line.line_subtotal;
    if (line.line_total != line.line_subtotal + line.line_vat)
      faults.push_back("the total of line '" + line.description + "' " + money(line.line_total) +
                       " is not " + money(line.line_subtotal + line.line_vat));
  }
  // The VAT comes from whichever reading of the groups matches the stored VAT total, so each
  // line's own rounding is not refused here.
  const Decimal vat = breakdown_vat_total(
      stored_vat_breakdown(lines, document.is_credit_note(), document.vat_total));
  // A credit's stored VAT total is compared without its sign, because the group sums are positive.
  const Decimal stated = document.is_credit_note() ? document.vat_total.abs() : document.vat_total;
  if (document.subtotal != net)
    faults.push_back("the net " + money(document.subtotal) + " is not " + money(net));
  if (stated != vat)
    faults.push_back("the VAT total " + money(document.vat_total) + " is not " + money(vat));
  // The sum of the line totals is not compared here; only the stored net plus VAT total is.
  if (document.total != document.subtotal + document.vat_total)
    faults.push_back("the total " + money(document.total) + " is not " +
                     money(document.subtotal + document.vat_total));
  return faults;
}

}  // namespace tarvelo::invoices
