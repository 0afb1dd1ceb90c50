#include "invoices/vat_breakdown.h"

#include <gtest/gtest.h>

#include "invoices/invoice_db.h"

namespace tarvelo::invoices {
namespace {

using testing::dec;

InvoiceLine line(const char* net, const char* rate, const char* category = "standard",
                 const char* reference = "") {
  InvoiceLine l;
  l.line_subtotal = dec(net);
  l.vat_rate = dec(rate);
  l.vat_category = category;
  l.vat_reference = reference;
  return l;
}

TEST(VatBreakdown, EachGroupTakesItsVatFromItsTaxableAmount) {
  // 200 lines of 0,10 at 5 %: each line's VAT rounds 0,005 up to 0,01, the
  // rate's VAT is 5 % of 20,00.
  std::vector<InvoiceLine> lines(200, line("0.10", "5.00", "reduced"));
  lines.push_back(line("10.00", "21.00"));
  lines.push_back(line("100.00", "0.00", "zero", "eu_supply"));
  lines.push_back(line("0.05", "21.00"));
  const auto groups = vat_breakdown(lines);
  ASSERT_EQ(groups.size(), 3u);
  EXPECT_EQ(groups[0].category, "S");
  EXPECT_EQ(groups[0].taxable.to_string(), "20.00");
  EXPECT_EQ(groups[0].vat.to_string(), "1.00");
  EXPECT_EQ(groups[1].taxable.to_string(), "10.05");
  EXPECT_EQ(groups[1].vat.to_string(), "2.11");
  EXPECT_EQ(groups[2].category, "K");
  EXPECT_FALSE(groups[2].reason.empty());
  EXPECT_EQ(groups[2].vat.to_string(), "0.00");
  EXPECT_EQ(document_vat_total(lines).to_string(), "3.11");
}

TEST(VatBreakdown, ACreditNoteAddsItsLinesAbsoluteAmountsAndStoredVat) {
  std::vector<InvoiceLine> lines = {line("-0.10", "5.00", "reduced"),
                                    line("-0.10", "5.00", "reduced")};
  EXPECT_EQ(vat_breakdown(lines)[0].vat.to_string(), "-0.01");
  // A credit's VAT of a rate depends on the credits before it, so it is
  // stored in its lines and read back from them.
  lines[0].line_vat = dec("-0.01");
  lines[1].line_vat = dec("-0.01");
  const auto credit = vat_breakdown(lines, true);
  EXPECT_EQ(credit[0].taxable.to_string(), "0.20");
  EXPECT_EQ(credit[0].vat.to_string(), "0.02");
  EXPECT_EQ(credit[0].line_indexes, (std::vector<std::size_t>{0, 1}));
}

}  // namespace
}  // namespace tarvelo::invoices
