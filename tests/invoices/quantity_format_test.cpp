// Quantity texts.
#include "invoices/quantity_format.h"

#include <gtest/gtest.h>

namespace tarvelo::invoices {
namespace {

// Quantities given as decimals lose their trailing fractional zeros, and an absent quantity gives
// an empty text; "1000" keeps its integer zeros, so only zeros after the point are dropped.
TEST(FormatQuantity, Decimals) {
  using support::Decimal;
  EXPECT_EQ(format_quantity(std::nullopt), "");
  for (auto [text, expected] : {std::pair{"2.000", "2"},
                                {"1.500", "1.5"},
                                {"0.250", "0.25"},
                                {"0.001", "0.001"},
                                {"-3.100", "-3.1"},
                                {"0.000", "0"},
                                {"1000", "1000"}})
    EXPECT_EQ(format_quantity(Decimal::parse(text)), expected) << text;
}

TEST(FormatQuantity, Texts) {
  // Texts that parse as numbers, exponent forms included, are written in plain form (25E-3 becomes
  // 0.025); a text that does not parse, such as a comma decimal, two points or a bare exponent,
  // comes back unchanged.
  for (auto [text, expected] : {std::pair{"", ""},
                                {"2.000", "2"},
                                {"1E+3", "1000"},
                                {"1.5e2", "150"},
                                {"25E-3", "0.025"},
                                {"abc", "abc"},
                                {"1,5", "1,5"},
                                {"1.2.3", "1.2.3"},
                                {"e3", "e3"}})
    EXPECT_EQ(format_quantity(std::string_view(text)), expected) << text;
}

}  // namespace
}  // namespace tarvelo::invoices
