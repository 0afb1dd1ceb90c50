/*
 * Tests Decimal, a signed mantissa (from_mantissa takes an __int128) paired with a scale of at
 * most 28 places. Each group covers one area: parsing, rounding, arithmetic, comparison and
 * minor-unit conversion. Whenever a result cannot be represented exactly, the code throws
 * DecimalError, and try_parse returns empty where parse throws.
 */
#include "support/decimal.h"

#include <gtest/gtest.h>

#include <limits>

namespace tarvelo::support {
namespace {

// Shorthand used throughout. parse throws on bad text, so a typo in a test value fails loudly.
Decimal D(std::string_view s) { return Decimal::parse(s); }

// A comma works as the decimal point, surrounding blanks are trimmed and leading zeros are
// dropped. Trailing zeros are kept as scale, as in "-12.50". Negative zero prints without its
// sign. Past 28 places, only zeros may be dropped: the long "2.5" input keeps 28 places, and a
// nonzero 28th digit still fits.
TEST(DecimalParse, AcceptsPointCommaSignsAndBlanks) {
  struct Case {
    const char* text;
    const char* shown;
  } cases[] = {
      {"12", "12"},
      {"-12.50", "-12.50"},
      {"12,50", "12.50"},
      {"  7.1 \t\r\n", "7.1"},
      {"+3", "3"},
      {".5", "0.5"},
      {"5.", "5"},
      {"-0.00", "0.00"},
      {"0007.250", "7.250"},
      {"1.0000000000000000000000000001", "1.0000000000000000000000000001"},
      {"2.50000000000000000000000000000000", "2.5000000000000000000000000000"},
  };
  for (const auto& c : cases) {
    auto d = Decimal::try_parse(c.text);
    ASSERT_TRUE(d) << c.text;
    EXPECT_EQ(d->to_string(), c.shown) << c.text;
  }
}

// Exponents, grouping marks, hex, non-ASCII digits, a nonzero 29th place and a 42-digit integer
// (larger than a 39-digit __int128) are refused by both entry points.
TEST(DecimalParse, RefusesEverythingElse) {
  for (const char* text :
       {"", "   ", "-", ".", ",", "1.2.3", "1,2.3", "1e5", "1E-2", "abc", "12a", "1 2", "--1",
        "+-1", "0x10", "1_000", "١٢", "1.00000000000000000000000000001",
        "999999999999999999999999999999999999999999"}) {
    EXPECT_FALSE(Decimal::try_parse(text)) << text;
    EXPECT_THROW(Decimal::parse(text), DecimalError) << text;
  }
}

TEST(DecimalRounding, HalfUpVersusHalfEven) {
  struct Case {
    const char* value;
    int places;
    const char* half_up;
    const char* half_even;
  } cases[] = {
      {"2.345", 2, "2.35", "2.34"},  {"-2.345", 2, "-2.35", "-2.34"},
      {"2.355", 2, "2.36", "2.36"},  {"-2.355", 2, "-2.36", "-2.36"},
      {"2.3449", 2, "2.34", "2.34"}, {"2.3451", 2, "2.35", "2.35"},
      {"0.5", 0, "1", "0"},          {"1.5", 0, "2", "2"},
      {"-0.5", 0, "-1", "0"},        {"-0.004", 2, "0.00", "0.00"},
      {"7", 3, "7.000", "7.000"},    {"12.5", 2, "12.50", "12.50"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(D(c.value).quantize(c.places, Rounding::HalfUp).to_string(), c.half_up) << c.value;
    EXPECT_EQ(D(c.value).quantize(c.places, Rounding::HalfEven).to_string(), c.half_even)
        << c.value;
  }
  EXPECT_EQ(D("2.345").to_string(2), "2.35");
}

TEST(DecimalArithmetic, ExactWithScales) {
  EXPECT_EQ((D("0.1") + D("0.2")).to_string(), "0.3");
  EXPECT_EQ((D("1.5") - D("2.25")).to_string(), "-0.75");
  Decimal product = D("1.25") * D("3.100");
  EXPECT_EQ(product.scale(), 5);
  EXPECT_EQ(product.to_string(), "3.87500");
  EXPECT_EQ((-D("4.20")).to_string(), "-4.20");
  EXPECT_EQ(D("-4.20").abs().to_string(), "4.20");
  // A product past 28 places is reduced when only zeros go: 1e-14 x 1e-14.
  Decimal small = Decimal::from_minor(1000000, 20);
  // The mantissa 10^6 × 10^6 = 10^12 at scale 40 drops twelve trailing zeros, giving 1 at scale
  // 28.
  Decimal square = small * small;
  EXPECT_EQ(square.scale(), 28);
  EXPECT_EQ(square, Decimal::from_minor(1, 28));
  // ... also when the unreduced mantissa would pass 128 bits.
  EXPECT_EQ((D("-3.5") * D("667922959.0747506573707882620457764428")).to_string(),
            "-2337730356.7616273007977589171602175498");
}

// The quotient is rounded to the requested places: 10/3 = 3.333… gives 3.33, and 1/8 = 0.125 gives
// 0.13 half up but 0.12 half even. A tiny value over a huge one rounds to 0.
TEST(DecimalArithmetic, DivisionRoundsAndRefusesZero) {
  EXPECT_EQ(D("10").divide(D("3"), 2, Rounding::HalfUp).to_string(), "3.33");
  EXPECT_EQ(D("-10").divide(D("3"), 2, Rounding::HalfUp).to_string(), "-3.33");
  EXPECT_EQ(D("2").divide(D("3"), 2, Rounding::HalfUp).to_string(), "0.67");
  EXPECT_EQ(D("1").divide(D("8"), 2, Rounding::HalfUp).to_string(), "0.13");
  EXPECT_EQ(D("1").divide(D("8"), 2, Rounding::HalfEven).to_string(), "0.12");
  EXPECT_EQ(D("121").divide(D("-1.21"), 0, Rounding::HalfUp).to_string(), "-100");
  EXPECT_EQ(D("0.0000000000000000000000000001")
                .divide(D("1000000000000000000000000000000"), 0, Rounding::HalfUp)
                .to_string(),
            "0");
  // A numerator too large to scale first still divides exactly.
  Decimal big = D("100000000000000000000000000000");  // 10^29
  // 10^29/7 to ten places needs a 39-digit mantissa of about 1.43e38, which is still below the
  // __int128 limit of about 1.70e38. 10^29/3 would need about 3.3e38, so it throws.
  EXPECT_EQ(big.divide(D("7"), 10, Rounding::HalfUp).to_string(),
            "14285714285714285714285714285.7142857143");
  EXPECT_THROW(big.divide(D("3"), 10, Rounding::HalfUp), DecimalError);
  EXPECT_EQ(big.divide(D("-8000000000000000000000000000"), 12, Rounding::HalfEven).to_string(),
            "-12.500000000000");
  // A zero divisor is refused whatever its scale.
  EXPECT_THROW(D("1").divide(D("0.00"), 2, Rounding::HalfUp), DecimalError);
}

// 35 digits squared gives about 70 digits, and multiplying by 100000 gives 40 digits; both exceed
// the mantissa.
TEST(DecimalArithmetic, OverflowIsAnErrorNeverAWrongNumber) {
  Decimal huge = D("99999999999999999999999999999999999");  // 35 digits
  EXPECT_THROW(huge * huge, DecimalError);
  EXPECT_THROW(huge * D("100000"), DecimalError);
  Decimal max = Decimal::from_mantissa(std::numeric_limits<__int128>::max(), 0);
  EXPECT_THROW(max + Decimal::from_int(1), DecimalError);
  EXPECT_THROW((-max) - Decimal::from_int(1), DecimalError);  // would be -2^127
  // Quantizing max to two places multiplies it by 100, which cannot fit. 1.5 divided by 1e-28 is
  // 1.5e28, and fifteen places more overflows.
  EXPECT_THROW(max + D("0.1"), DecimalError);                 // aligning scales overflows
  EXPECT_THROW(max.quantize(2, Rounding::HalfUp), DecimalError);
  EXPECT_THROW(D("1.5").divide(D("0.0000000000000000000000000001"), 15, Rounding::HalfUp),
               DecimalError);
  // A scale of 29 is past the 28-place limit.
  EXPECT_THROW(D("1").quantize(29, Rounding::HalfUp), DecimalError);
  // 1e-16 × 3e-16 = 3e-32 has a nonzero digit at place 32, so unlike the zeros case above, it
  // cannot be reduced.
  EXPECT_THROW(D("0.0000000000000001") * D("0.0000000000000003"), DecimalError);
}

// Equality is by value across scales, and negative zero equals zero without counting as negative.
TEST(DecimalCompare, ByValueAcrossScales) {
  EXPECT_EQ(D("1.50"), D("1.5"));
  EXPECT_EQ(D("0.000"), Decimal());
  EXPECT_EQ(D("-0"), D("0.00"));
  EXPECT_LT(D("1.499"), D("1.5"));
  EXPECT_GT(D("-1.499"), D("-1.5"));
  EXPECT_NE(D("1.51"), D("1.5"));
  // Comparing with a scale the other side cannot reach still orders correctly.
  Decimal max = Decimal::from_mantissa(std::numeric_limits<__int128>::max(), 0);
  EXPECT_GT(max, D("0.5"));
  EXPECT_LT(-max, D("-0.5"));
  EXPECT_TRUE(D("0.00").is_zero());
  EXPECT_TRUE(D("-0.01").is_negative());
  EXPECT_FALSE(D("-0.00").is_negative());
}

// from_minor(units, places) is units × 10^-places, and to_minor reverses it only when exact.
// 12.505 would need rounding, and 92233720368547758.08 is one cent past int64's maximum of
// 9223372036854775807.
TEST(DecimalMinor, RoundTripAndRefusals) {
  for (int64_t units : {int64_t{0}, int64_t{1250}, int64_t{-5}, std::numeric_limits<int64_t>::max(),
                        std::numeric_limits<int64_t>::min()}) {
    EXPECT_EQ(Decimal::from_minor(units, 2).to_minor(2), units);
  }
  EXPECT_EQ(Decimal::from_minor(1250, 2).to_string(), "12.50");
  EXPECT_EQ(D("12.5").to_minor(2), 1250);
  EXPECT_EQ(D("1.000").to_minor(2), 100);
  EXPECT_EQ(D("0.001").to_minor(3), 1);
  EXPECT_THROW(D("12.505").to_minor(2), DecimalError);                // would round
  EXPECT_THROW(D("92233720368547758.08").to_minor(2), DecimalError);  // past int64
  EXPECT_THROW(Decimal::from_minor(1, 29), DecimalError);
}

}  // namespace
}  // namespace tarvelo::support
