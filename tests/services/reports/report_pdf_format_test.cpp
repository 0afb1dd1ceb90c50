// The report PDF's formats and chart scale.
#include "services/reports/report_pdf_format.h"

#include <gtest/gtest.h>

namespace tarvelo::services {
namespace {

using support::Decimal;

TEST(ReportPdfFormatTest, AmountsPercentsDatesAndCounts) {
  // Amounts group thousands with spaces and use a comma with two decimals. 0.125 rounds to 0,12
  // under the same rule as 999.995, and a missing amount reads 0,00.
  EXPECT_EQ(fmt_amount(Decimal::parse("1234567.5")), "1 234 567,50");
  EXPECT_EQ(fmt_amount(Decimal::parse("-12")), "-12,00");
  EXPECT_EQ(fmt_amount(Decimal::parse("999.995")), "1 000,00");  // ties to even
  EXPECT_EQ(fmt_amount(Decimal::parse("0.125")), "0,12");
  EXPECT_EQ(fmt_amount(std::nullopt), "0,00");
  EXPECT_EQ(fmt_money(Decimal::parse("1234.5")), "1 234,50 EUR");
  EXPECT_EQ(fmt_percent(Decimal::parse("33.33")), "33,3%");
  EXPECT_EQ(fmt_percent(Decimal::parse("0")), "0,0%");
  EXPECT_EQ(fmt_date(std::chrono::year(2026) / 3 / 5), "05.03.2026");
  EXPECT_EQ(fmt_date(std::nullopt), "-");
  // Compact amounts are shown in thousands or millions with two decimals and the sign; below a
  // thousand the plain amount shows.
  EXPECT_EQ(fmt_compact_amount(Decimal::parse("2500")), "2,50 tūkst.");
  EXPECT_EQ(fmt_compact_amount(Decimal::parse("1250000")), "1,25 milj.");
  EXPECT_EQ(fmt_compact_amount(Decimal::parse("-1500")), "-1,50 tūkst.");
  EXPECT_EQ(fmt_compact_amount(999.0), "999,00");
  // Counts ending in 1, except 11, take the singular; 0 and 11 take the plural.
  EXPECT_EQ(pluralize_lv(1, "gala rēķins", "gala rēķini"), "1 gala rēķins");
  EXPECT_EQ(pluralize_lv(11, "gala rēķins", "gala rēķini"), "11 gala rēķini");
  EXPECT_EQ(pluralize_lv(21, "gala rēķins", "gala rēķini"), "21 gala rēķins");
  EXPECT_EQ(pluralize_lv(0, "dokuments", "dokumenti"), "0 dokumenti");
}

TEST(ReportPdfFormatTest, ChartScaleRoundsUpToOneTwoOrFive) {
  // Zero, negative and below-one values give 1. Others round up to 1, 2 or 5 times a power of ten,
  // so 3500 gives 5000 and 10.01 gives 20.
  const std::pair<double, double> cases[] = {{0, 1},      {-3, 1},      {0.5, 1},   {10, 10},
                                             {10.01, 20}, {3500, 5000}, {150, 200}, {1, 1}};
  for (const auto& [value, scale] : cases)
    EXPECT_DOUBLE_EQ(rounded_chart_scale(value), scale) << value;
}

}  // namespace
}  // namespace tarvelo::services
