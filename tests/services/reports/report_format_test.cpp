// The shared money, percentage and donut formatting.
#include "services/reports/report_format.h"

#include <gtest/gtest.h>

namespace tarvelo::services {
namespace {

using support::Decimal;

TEST(ReportFormatTest, MoneyAndPercentages) {
  // Percentages keep one decimal (1/3 gives 33.3, 1/8 gives 12.5), and a zero or negative whole
  // gives 0.0. report_decimal reads a comma as the decimal point and throws DecimalError on text
  // that is no number.
  EXPECT_EQ(money_display(Decimal::parse("1234.5")), "1234.50");
  EXPECT_EQ(money_display(Decimal::parse("-5")), "-5.00");
  EXPECT_EQ(percentage(1, 3).to_string(), "33.3");
  EXPECT_EQ(percentage(2, 3).to_string(), "66.7");
  EXPECT_EQ(percentage(Decimal::parse("1"), Decimal::parse("8")).to_string(), "12.5");
  EXPECT_EQ(percentage(5, 0).to_string(), "0.0");
  EXPECT_EQ(percentage(5, -1).to_string(), "0.0");
  EXPECT_EQ(percentage(report_decimal(""), report_decimal("4")).to_string(), "0.0");
  EXPECT_EQ(report_decimal("2,50"), Decimal::parse("2.5"));
  EXPECT_THROW(report_decimal("x"), support::DecimalError);
}

TEST(ReportFormatTest, DonutSegmentsEndAtAFullCircle) {
  // No segments, or only zero ones, leave the plain fill; zero-count segments are dropped from the
  // gradient.
  EXPECT_EQ(build_status_donut_style({}), "#e2e8f0");
  EXPECT_EQ(build_status_donut_style({{0, "#16a34a"}, {0, "#dc2626"}}), "#e2e8f0");
  EXPECT_EQ(
      build_status_donut_style({{1, "#16a34a"}, {0, "#f59e0b"}, {1, "#dc2626"}, {0, "#7c3aed"}}),
      "conic-gradient(#16a34a 0.00deg 180.00deg, #dc2626 180.00deg 360.00deg)");
  EXPECT_EQ(build_status_donut_style({{0, "#16a34a"}, {4, "#f59e0b"}}),
            "conic-gradient(#f59e0b 0.00deg 360.00deg)");
  // Thirds round to 120.00 each; the last always closes the circle.
  EXPECT_EQ(build_status_donut_style({{1, "#a"}, {1, "#b"}, {1, "#c"}}),
            "conic-gradient(#a 0.00deg 120.00deg, #b 120.00deg 240.00deg, #c 240.00deg 360.00deg)");
  // Seven in all: 2 / 7 of 360 is 102.857 and rounds to 102.86, the next stop at 3 / 7 of 360 is
  // 154.29, and #d takes the rest up to 360.
  EXPECT_EQ(build_status_donut_style({{2, "#a"}, {1, "#b"}, {0, "#c"}, {4, "#d"}}),
            "conic-gradient(#a 0.00deg 102.86deg, #b 102.86deg 154.29deg, #d 154.29deg 360.00deg)");
}

}  // namespace
}  // namespace tarvelo::services
