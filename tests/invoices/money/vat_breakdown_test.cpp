// The VAT breakdown: the group of a line, each group's taxable amount and
// VAT, and a credit note's groups.
#include "invoices/money/vat_breakdown.h"

#include <gtest/gtest.h>

#include "invoices/arithmetic_cases.h"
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

// The cases the page script's test runs as well.
TEST(VatBreakdown, LinesGroupByCategoryRateAndExemptionReason) {
  for (const nlohmann::json& c : testing::arithmetic_cases().at("vat_groups")) {
    SCOPED_TRACE(c.dump());
    const VatGroupKey key = vat_group_key(testing::case_line(c["line"]));
    EXPECT_EQ(key.category, c["key"]["category"]);
    EXPECT_EQ(key.rate.to_string(), c["key"]["rate"]);
    EXPECT_EQ(key.reason, c["key"]["reason"]);
  }
}

TEST(VatBreakdown, EachGroupTakesItsVatFromItsTaxableAmount) {
  for (const nlohmann::json& c : testing::arithmetic_cases().at("documents")) {
    SCOPED_TRACE(c["name"].get<std::string>());
    std::vector<InvoiceLine> lines;
    for (const nlohmann::json& spec : testing::case_lines(c))
      lines.push_back(testing::case_line(spec));
    if (c.contains("groups")) {
      const auto groups = vat_breakdown(lines);
      ASSERT_EQ(groups.size(), c["groups"].size());
      for (std::size_t i = 0; i < groups.size(); ++i) {
        EXPECT_EQ(groups[i].category, c["groups"][i]["category"]);
        EXPECT_EQ(groups[i].rate.to_string(), c["groups"][i]["rate"]);
        EXPECT_EQ(groups[i].taxable.to_string(), c["groups"][i]["taxable"]);
        EXPECT_EQ(groups[i].vat.to_string(), c["groups"][i]["vat"]);
      }
    }
    EXPECT_EQ(document_vat_total(lines).to_string(), c["vat"]);
  }
}

// A document an earlier release stored states its groups' VAT as its VAT
// total reads; where two readings give that total, the groups rounded once
// (what its PDF printed), not the lines' sums.
TEST(VatBreakdown, AStoredDocumentStatesTheGroupsItsVatTotalReads) {
  for (const nlohmann::json& c : testing::arithmetic_cases().at("stored_documents")) {
    SCOPED_TRACE(c["name"].get<std::string>());
    std::vector<InvoiceLine> lines;
    for (const nlohmann::json& spec : testing::case_lines(c)) {
      InvoiceLine l = testing::case_line(spec);
      l.line_vat = testing::case_dec(spec["vat"]);
      l.line_total = l.line_subtotal + l.line_vat;
      lines.push_back(l);
    }
    std::vector<std::string> stated;
    for (const VatBreakdownGroup& group :
         stored_vat_breakdown(lines, false, testing::case_dec(c["vat_total"])))
      stated.push_back(group.vat.to_string());
    EXPECT_EQ(stated, c["groups"].get<std::vector<std::string>>());
  }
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
