// The VAT combinations of one document that an e-invoice cannot carry.
#include "invoices/pages/einvoice_vat_combinations.h"

#include <gtest/gtest.h>

namespace tarvelo::invoices {
namespace {

// Sets only a line's VAT fields; the rate is parsed with Decimal::parse, and the reference and
// custom text default to empty strings.
InvoiceLine line(const char* rate, const char* category, const char* reference = "",
                 const char* custom = "") {
  InvoiceLine l;
  l.vat_rate = support::Decimal::parse(rate);
  l.vat_category = category;
  l.vat_reference = reference;
  l.vat_reference_custom = custom;
  return l;
}

// (line index, field, rule named in the message) of each fault.
std::vector<std::tuple<std::size_t, std::string, bool>> faults(
    const std::vector<InvoiceLine>& lines, const char* rule) {
  // Reduces each error to its line index, its field and whether its message contains the rule
  // code, so a test matches position and field exactly and the rule only as a substring.
  std::vector<std::tuple<std::size_t, std::string, bool>> out;
  for (const LineCombinationError& e : einvoice_vat_combination_errors(lines))
    out.emplace_back(e.line, e.field, e.message.find(rule) != std::string::npos);
  return out;
}

using Faults = std::vector<std::tuple<std::size_t, std::string, bool>>;

// Standard, reduced, zero and exempt lines can stand together, and two exempt lines with the same
// custom reason raise no error.
TEST(EinvoiceVatCombinations, OneReasonPerCategoryNeedingOne) {
  // Rates of every kind side by side are fine; so is one reason shared.
  EXPECT_TRUE(einvoice_vat_combination_errors({line("21", "standard"), line("12", "reduced"),
                                               line("0", "zero"),
                                               line("0", "exempt", "custom", "Pamatojums"),
                                               line("0", "exempt", "custom", "Pamatojums")})
                  .empty());
  // Two exempt lines with different custom reasons flag only the later one, index 2, under
  // BR-E-01; the standard line between them plays no part.
  EXPECT_EQ(faults({line("0", "exempt", "custom", "A"), line("21", "standard"),
                    line("0", "exempt", "custom", "B")},
                   "BR-E-01"),
            (Faults{{2, "vat_reference", true}}));
  // A reverse_charge line with the preset reference and one with a custom text differ in reason,
  // so the second, index 1, is flagged under BR-AE-01.
  EXPECT_EQ(faults({line("0", "reverse_charge", "reverse_charge"),
                    line("0", "reverse_charge", "custom", "Apgrieztā maksāšana")},
                   "BR-AE-01"),
            (Faults{{1, "vat_reference", true}}));
}

TEST(EinvoiceVatCombinations, NotSubjectLinesStandAlone) {
  // Non-taxable lines sharing one reason pass; mixed with a standard line, the non-taxable line's
  // vat_option is flagged under BR-O-11.
  EXPECT_TRUE(einvoice_vat_combination_errors({line("0", "non_taxable", "custom", "Ārpus PVN"),
                                               line("0", "non_taxable", "custom", "Ārpus PVN")})
                  .empty());
  EXPECT_EQ(
      faults({line("21", "standard"), line("0", "non_taxable", "custom", "Ārpus PVN")}, "BR-O-11"),
      (Faults{{1, "vat_option", true}}));
}

}  // namespace
}  // namespace tarvelo::invoices
