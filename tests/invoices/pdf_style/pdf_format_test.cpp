// Dates, amounts and percentages as the PDFs print them.
#include "invoices/pdf_style/pdf_format.h"

#include <gtest/gtest.h>

namespace tarvelo::invoices {
namespace {

using support::Decimal;

// Shorthand that builds a Decimal from its text form for the cases below.
Decimal d(const char* text) { return Decimal::parse(text); }

TEST(PdfFormat, Dates) {
  using namespace std::chrono;
  EXPECT_EQ(fmt_date(year{2024} / March / 5), "05.03.2024");
  // Years below 1000 are padded with zeros to four digits.
  EXPECT_EQ(fmt_date(year{999} / December / 31), "31.12.0999");
  EXPECT_EQ(fmt_date(std::nullopt), "");
}

TEST(PdfFormat, MoneyTexts) {
  struct Case {
    const char* value;
    const char* want;
  } cases[] = {
      {"5", "5.00"},      {"-12.5", "-12.50"}, {"1234567.891", "1234567.89"},
      {"0.125", "0.12"},  {"0.135", "0.14"},  // more places round half to even
      {"-0.001", "0.00"}, {"0", "0.00"},
  };
  // There is no thousands separator, so 1234567.891 prints as 1234567.89. The value -0.001 rounds
  // to zero and prints without a minus sign.
  for (const auto& c : cases) EXPECT_EQ(fmt_money(d(c.value)), c.want) << c.value;
}

TEST(PdfFormat, MoneyAndNegativeMoney) {
  // money() rounds to scale 2 with halves going away from zero, so 10.005 gives 10.01 and -10.005
  // gives -10.01. Without it, fmt_money alone would give 0.12 for 0.125.
  EXPECT_EQ(fmt_money(money(d("10.005"))), "10.01");  // half up
  EXPECT_EQ(fmt_money(money(d("-10.005"))), "-10.01");
  EXPECT_EQ(money(std::nullopt), Decimal());
  EXPECT_EQ(money(d("3.1")).scale(), 2);

  // negative_money negates a positive amount and keeps a negative one. Zero and a missing value
  // print as 0.00, never -0.00.
  EXPECT_EQ(fmt_money(negative_money(d("12.30"))), "-12.30");
  EXPECT_EQ(fmt_money(negative_money(d("-12.30"))), "-12.30");
  EXPECT_EQ(fmt_money(negative_money(d("0.00"))), "0.00");
  EXPECT_EQ(fmt_money(negative_money(std::nullopt)), "0.00");
}

TEST(PdfFormat, Percentages) {
  struct Case {
    std::optional<Decimal> value;
    const char* want;
  } cases[] = {
      {d("10.00"), "10"},  {d("12.50"), "12.5"}, {d("0"), "0"},        {d("0.00"), "0"},
      {d("0.05"), "0.05"}, {d("100"), "100"},    {d("-5.50"), "-5.5"}, {std::nullopt, ""},
  };
  // fmt_percent drops trailing zeros, and the point too when nothing is left after it. So 12.50
  // prints 12.5, 10.00 prints 10 and 0.05 stays 0.05. A missing value prints empty.
  for (const auto& c : cases) {
    EXPECT_EQ(fmt_percent(c.value), c.want) << (c.value ? c.value->to_string() : "none");
  }
}

}  // namespace
}  // namespace tarvelo::invoices
