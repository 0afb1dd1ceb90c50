// Report periods: reading the query (every bad value is the current month),
// the labels, file name, date range, links and month choices.
#include "services/reports/report_period.h"

#include <gtest/gtest.h>

namespace tarvelo::services {
namespace {

using std::chrono::year_month_day;
year_month_day ymd(int y, unsigned m, unsigned d) {
  return std::chrono::year(y) / std::chrono::month(m) / std::chrono::day(d);
}

// Every case resolves against 10 May 2026. A year alone gives that year's period, even with a
// month beside it, while period=month needs both a year and a month from 1 to 12. An unknown
// period, period=year without a year, a non-numeric year, 0 or 9999 all fall back to May 2026.
// Values are trimmed and read case-insensitively, and 9998 is accepted.
TEST(ReportPeriodTest, FromQueryFallsBackToTheCurrentMonth) {
  const auto today = ymd(2026, 5, 10);
  struct Case {
    const char* query;
    ReportPeriod expected;
  };
  const Case cases[] = {
      {"", ReportPeriod::month_period(2026, 5)},
      {"period=week&year=2026", ReportPeriod::month_period(2026, 5)},
      {"year=abc", ReportPeriod::month_period(2026, 5)},
      {"year=0", ReportPeriod::month_period(2026, 5)},
      {"year=9999", ReportPeriod::month_period(2026, 5)},
      {"period=month&year=2026", ReportPeriod::month_period(2026, 5)},
      {"period=month&year=2026&month=13", ReportPeriod::month_period(2026, 5)},
      {"period=year", ReportPeriod::month_period(2026, 5)},
      {"year=2025", ReportPeriod::year_period(2025)},
      {"year=2025&month=3", ReportPeriod::year_period(2025)},
      {"period=+Month+&year=+2025+&month=3", ReportPeriod::month_period(2025, 3)},
      {"period=year&year=9998", ReportPeriod::year_period(9998)},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ReportPeriod::from_query(framework::QueryDict::parse(c.query), today), c.expected)
        << c.query;
}

TEST(ReportPeriodTest, MonthAndYearLabels) {
  // The month name is lower case in titles and capitalised in the display label. The file name
  // pads the month to two digits, and the end date is the month's last day.
  const auto march = ReportPeriod::from_query(
      framework::QueryDict::parse("period=month&year=2026&month=3"), ymd(2026, 5, 1));
  EXPECT_TRUE(march.is_month());
  EXPECT_EQ(march.month_name(), "marts");
  EXPECT_EQ(march.display_label(), "Marts 2026");
  EXPECT_EQ(march.period_title(), "2026. gada marts");
  EXPECT_EQ(march.filename(), "Tarvelo_atskaite_2026-03.pdf");
  EXPECT_EQ(march.date_from_display(), "01.03.2026");
  EXPECT_EQ(march.date_to_display(), "31.03.2026");
  EXPECT_EQ(march.query_string(), "period=month&year=2026&month=3");

  const auto year = ReportPeriod::year_period(2026);
  EXPECT_TRUE(year.is_year());
  EXPECT_EQ(year.month_name(), "");
  EXPECT_EQ(year.display_label(), "Viss 2026. gads");
  EXPECT_EQ(year.period_title(), "2026. gads");
  EXPECT_EQ(year.filename(), "Tarvelo_atskaite_2026.pdf");
  EXPECT_EQ(year.date_to_display(), "31.12.2026");
  EXPECT_EQ(year.query_string(), "period=year&year=2026");
}

TEST(ReportPeriodTest, RangesAndOtherYears) {
  const auto december = ReportPeriod::month_period(2026, 12);
  // The exclusive end is the first day after the period, so December rolls into January of the
  // next year; with_year keeps the month.
  EXPECT_EQ(december.end_date_exclusive(), ymd(2027, 1, 1));
  EXPECT_EQ(december.date_to_display(), "31.12.2026");
  EXPECT_EQ(ReportPeriod::month_period(2026, 2).with_year(2025),
            ReportPeriod::month_period(2025, 2));
  EXPECT_EQ(ReportPeriod::year_period(9998).end_date_exclusive(), ymd(9999, 1, 1));
  // An integer becomes a year period; text that is no number throws invalid_argument.
  EXPECT_EQ(coerce_report_period(2024), ReportPeriod::year_period(2024));
  EXPECT_THROW(coerce_report_period("abc"), std::invalid_argument);
}

TEST(ReportPeriodTest, MonthChoicesLinkEveryMonthOfTheYear) {
  const auto choices = ReportPeriod::month_period(2026, 3).month_choices();
  ASSERT_EQ(choices.size(), 12u);
  EXPECT_EQ(choices[4].label, "Mai");
  EXPECT_EQ(choices[4].query_string, "period=month&year=2026&month=5");
  // Only the period's own month (index 2, March) is active, and a year period marks none.
  EXPECT_TRUE(choices[2].is_active);
  EXPECT_FALSE(choices[3].is_active);
  for (const auto& c : ReportPeriod::year_period(2026).month_choices()) EXPECT_FALSE(c.is_active);
}

}  // namespace
}  // namespace tarvelo::services
