// Sharing a VAT group's VAT over its lines: the lines add up to the group,
// the cents go to the lines with the largest rounding remainders, ties to
// the earlier line.
#include "invoices/line_vat_allocation.h"

#include <gtest/gtest.h>

#include "invoices/invoice_db.h"

namespace tarvelo::invoices {
namespace {

using testing::dec;

std::vector<InvoiceLine> lines_of_nets(const std::vector<std::pair<const char*, const char*>>& nets) {
  std::vector<InvoiceLine> lines;
  for (const auto& [net, rate] : nets) {
    InvoiceLine line;
    line.line_subtotal = dec(net);
    line.vat_rate = dec(rate);
    line.vat_category = dec(rate).is_zero() ? "zero" : "standard";
    lines.push_back(line);
  }
  return lines;
}

std::string shares(const std::vector<InvoiceLine>& lines) {
  std::string text;
  for (const InvoiceLine& line : lines)
    text += (text.empty() ? "" : " ") + line.line_vat.to_string() + "/" + line.line_total.to_string();
  return text;
}

TEST(LineVatAllocation, EachGroupsLinesAddUpToItsVatRoundedOnce) {
  struct Case {
    std::vector<std::pair<const char*, const char*>> nets;
    const char* expected;
  };
  const std::vector<Case> cases = {
      // 5,00 at 21 % is 1,05: the first of two equal remainders gives a cent.
      {{{"2.50", "21.00"}, {"2.50", "21.00"}}, "0.52/3.02 0.53/3.03"},
      // 14,51 carries 3,05 though the lines round to 3,00 + 3 x 0,02: the
      // line rounded up the most (2,9967 to 3,00) gives the cent.
      {{{"14.27", "21.00"}, {"0.08", "21.00"}, {"0.08", "21.00"}, {"0.08", "21.00"}},
       "2.99/17.26 0.02/0.10 0.02/0.10 0.02/0.10"},
      // 0,20 at 5 % is 0,01 though each line rounds to 0,00: the first of the
      // lines rounded down the most (0,0035) takes it; the rates keep apart.
      {{{"0.06", "5.00"}, {"0.07", "5.00"}, {"0.07", "5.00"}, {"2.50", "21.00"}, {"9.00", "0.00"}},
       "0.00/0.06 0.01/0.08 0.00/0.07 0.53/3.03 0.00/9.00"},
      // 4 lines of 0,10 at 5 % carry 0,02, not 0,04: the first two give a cent.
      {std::vector<std::pair<const char*, const char*>>(4, {"0.10", "5.00"}),
       "0.00/0.10 0.00/0.10 0.01/0.11 0.01/0.11"},
  };
  for (const Case& c : cases) {
    std::vector<InvoiceLine> lines = lines_of_nets(c.nets);
    allocate_line_vat(lines);
    EXPECT_EQ(shares(lines), c.expected);
    support::Decimal sum = support::Decimal::from_minor(0, 2);
    for (const InvoiceLine& line : lines) sum += line.line_vat;
    EXPECT_EQ(sum, document_vat_total(lines));
  }
}

TEST(LineVatAllocation, GivenGroupVatIsSharedEvenBeyondACentALine) {
  std::vector<InvoiceLine> lines = lines_of_nets({{"1.00", "21.00"}, {"1.00", "21.00"}});
  VatBreakdownGroup group;
  group.category = "S";
  group.rate = dec("21.00");
  group.vat = dec("0.47");
  allocate_line_vat(lines, {group});
  EXPECT_EQ(shares(lines), "0.24/1.24 0.23/1.23");
  group.vat = dec("0.38");
  allocate_line_vat(lines, {group});
  EXPECT_EQ(shares(lines), "0.19/1.19 0.19/1.19");
}

}  // namespace
}  // namespace tarvelo::invoices
