// Sharing a VAT group's VAT over its lines: the lines add up to the group,
// the cents go to the lines with the largest rounding remainders, ties to
// the earlier line. The cases are the page script's test's as well.
#include "invoices/money/line_vat_allocation.h"

#include <gtest/gtest.h>

#include "invoices/arithmetic_cases.h"
#include "invoices/invoice_db.h"

namespace tarvelo::invoices {
namespace {

using testing::case_dec;

// Builds one InvoiceLine per line spec of a case, in the case's order, so index i of an expected
// share list belongs to the i-th spec.
std::vector<InvoiceLine> lines_of_case(const nlohmann::json& c) {
  std::vector<InvoiceLine> lines;
  for (const nlohmann::json& spec : testing::case_lines(c))
    lines.push_back(testing::case_line(spec));
  return lines;
}

// Renders each line as "vat/total" in input order, the same form as a case's "shares" strings, so
// a whole allocation compares in one assertion.
std::vector<std::string> shares(const std::vector<InvoiceLine>& lines) {
  std::vector<std::string> out;
  for (const InvoiceLine& line : lines)
    out.push_back(line.line_vat.to_string() + "/" + line.line_total.to_string());
  return out;
}

// For every document case, allocates, checks the per-line shares where the case lists them, then
// checks that the lines' summed net, VAT and total equal the case's figures.
TEST(LineVatAllocation, EachGroupsLinesAddUpToItsVatRoundedOnce) {
  for (const nlohmann::json& c : testing::arithmetic_cases().at("documents")) {
    SCOPED_TRACE(c["name"].get<std::string>());
    std::vector<InvoiceLine> lines = lines_of_case(c);
    allocate_line_vat(lines);
    if (c.contains("shares")) {
      EXPECT_EQ(shares(lines), c["shares"].get<std::vector<std::string>>());
    }
    // The sums start from a zero built with from_minor(0, 2), and the VAT and total sums copy it.
    support::Decimal net = support::Decimal::from_minor(0, 2);
    support::Decimal vat = net, total = net;
    for (const InvoiceLine& line : lines) {
      net += line.line_subtotal;
      vat += line.line_vat;
      total += line.line_total;
    }
    EXPECT_EQ(net.to_string(), c["subtotal"]);
    EXPECT_EQ(vat.to_string(), c["vat"]);
    EXPECT_EQ(total.to_string(), c["total"]);
    // The lines' summed VAT must also equal document_vat_total over the same lines, so the shares
    // and the document's VAT figure cannot drift apart.
    EXPECT_EQ(vat, document_vat_total(lines));
  }
}

// In given_group_vat cases the group VAT comes from outside and can differ from the lines' own VAT
// by more than a cent per line; it is still shared out in full.
TEST(LineVatAllocation, GivenGroupVatIsSharedEvenBeyondACentALine) {
  for (const nlohmann::json& c : testing::arithmetic_cases().at("given_group_vat")) {
    SCOPED_TRACE(c["name"].get<std::string>());
    std::vector<InvoiceLine> lines = lines_of_case(c);
    std::vector<VatBreakdownGroup> given;
    // Each given group takes the case's category, rate, reason and VAT; the reason is read through
    // case_text.
    for (const nlohmann::json& g : c["group_vat"]) {
      VatBreakdownGroup group;
      group.category = g["category"];
      group.rate = case_dec(g["rate"]);
      group.reason = testing::case_text(g, "reason");
      group.vat = case_dec(g["vat"]);
      given.push_back(group);
    }
    // The overload with given groups shares those groups' VAT over the lines instead of working it
    // out from them.
    allocate_line_vat(lines, given);
    EXPECT_EQ(shares(lines), c["shares"].get<std::vector<std::string>>());
  }
}

}  // namespace
}  // namespace tarvelo::invoices
