// The reports page's chart numbers, points, guides and highlights.
#include "services/reports/report_chart.h"

#include <gmock/gmock.h>

#include "services/reports/report_format.h"

namespace tarvelo::services {
namespace {

using support::Decimal;

// Rows run over consecutive months from first_month, each named by MONTH_NAMES[m - 1], so
// first_month plus the count must stay within that table.
std::vector<MonthlyRow> rows_of(std::initializer_list<const char*> issued, int first_month = 1) {
  std::vector<MonthlyRow> rows;
  int m = first_month;
  for (const char* amount : issued) {
    MonthlyRow row;
    row.number = m;
    row.name = MONTH_NAMES[m - 1];
    row.issued = Decimal::parse(amount);
    rows.push_back(row);
    ++m;
  }
  return rows;
}

TEST(ReportChartTest, NumberTexts) {
  // svg_number keeps at most two decimals and drops trailing zeros: 52.7273 gives 52.73, and 94.50
  // gives 94.5.
  EXPECT_EQ(svg_number(52.7273), "52.73");
  EXPECT_EQ(svg_number(42.0), "42");
  EXPECT_EQ(svg_number(94.50), "94.5");
  // Thousands show as whole k with halves going to even (2.5 gives 2k, 3.5 gives 4k). Millions
  // keep one decimal (1.25 gives 1.2m), and below a thousand the plain two-decimal amount shows.
  EXPECT_EQ(compact_money_display(Decimal::parse("2500")), "2k");
  EXPECT_EQ(compact_money_display(Decimal::parse("3500")), "4k");
  EXPECT_EQ(compact_money_display(Decimal::parse("1250")), "1k");
  EXPECT_EQ(compact_money_display(Decimal::parse("1250000")), "1.2m");
  EXPECT_EQ(compact_money_display(Decimal::parse("1500000")), "1.5m");
  EXPECT_EQ(compact_money_display(Decimal::parse("999.5")), "999.50");
}

TEST(ReportChartTest, TwelvePointsAcrossThePlot) {
  const auto chart = build_report_monthly_chart(
      rows_of({"0", "2500", "0", "0", "0", "0", "0", "0", "0", "0", "0", "1250"}));
  ASSERT_EQ(chart.points.size(), 12u);
  // Twelve points span x 42 to 622 in steps of 580 / 11 = 52.7273, so the third sits at 147.45.
  // The largest amount, 2500, reaches y 18, zero stays on 176, and 1250 lands halfway at 97.
  EXPECT_EQ(chart.points[0].x, "42");
  EXPECT_EQ(chart.points[1].x, "94.73");
  EXPECT_EQ(chart.points[2].x, "147.45");
  EXPECT_EQ(chart.points[11].x, "622");
  EXPECT_EQ(chart.points[1].y, "18");
  EXPECT_EQ(chart.points[11].y, "97");
  EXPECT_EQ(chart.points[0].y, "176");
  EXPECT_THAT(chart.line_points, ::testing::StartsWith("42,176 94.73,18 147.45,176"));
  EXPECT_THAT(chart.area_points, ::testing::StartsWith("42,176 42,176 94.73,18"));
  EXPECT_THAT(chart.area_points, ::testing::EndsWith("622,97 622,176"));
  EXPECT_EQ(chart.labels[4].label, "Mai");
  // Guides read from the top down: the largest amount, its half and zero.
  ASSERT_EQ(chart.guides.size(), 3u);
  EXPECT_EQ(chart.guides[0].label, "2k");
  EXPECT_EQ(chart.guides[1].label, "1k");
  EXPECT_EQ(chart.guides[2].label, "0");
}

TEST(ReportChartTest, AnEmptyMonthSitsOnTheBaseline) {
  // Its only point sits at the left edge on the baseline, and with nothing issued both guides read
  // 0.00.
  const auto chart = build_report_monthly_chart(rows_of({"0"}, 3));
  ASSERT_EQ(chart.points.size(), 1u);
  EXPECT_EQ(chart.line_points, "42,176");
  EXPECT_EQ(chart.labels[0].label, "Mar");
  EXPECT_EQ(chart.guides[0].label, "0.00");
  EXPECT_EQ(chart.guides[1].label, "0.00");
  EXPECT_TRUE(build_report_monthly_chart({}).area_points.empty());
}

TEST(ReportChartTest, HighlightsEndAtTheActiveMonth) {
  // With today 10 February 2026, the current year lists months back from February, newest first. A
  // past year starts at December and gives three months, and a year with one row marks that row
  // active.
  const auto today = std::chrono::year(2026) / 2 / 10;
  const auto year = rows_of({"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12"});
  auto current = build_monthly_highlights(year, 2026, today);
  ASSERT_EQ(current.size(), 2u);
  EXPECT_EQ(current[0].label, "Feb");
  EXPECT_TRUE(current[0].is_active);
  EXPECT_EQ(current[1].amount, "1.00");
  auto past = build_monthly_highlights(year, 2025, today);
  ASSERT_EQ(past.size(), 3u);
  EXPECT_EQ(past[0].label, "Dec");
  EXPECT_EQ(past[2].label, "Okt");
  auto month = build_monthly_highlights(rows_of({"5"}, 6), 2020, today);
  ASSERT_EQ(month.size(), 1u);
  EXPECT_EQ(month[0].label, "Jūn");
  EXPECT_TRUE(month[0].is_active);
  EXPECT_TRUE(build_monthly_highlights({}, 2026, today).empty());
}

}  // namespace
}  // namespace tarvelo::services
