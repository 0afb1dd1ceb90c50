// The reports page's own figures: the SVG line chart of the monthly issued
// amounts, the monthly highlights, and the number texts they use.
//
// Pure functions; thread-safe.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "services/reports/revenue_summaries.h"
#include "support/decimal.h"

namespace tarvelo::services {

// The chart's month labels.
extern const std::vector<std::string> REPORT_MONTH_SHORT_LABELS;

// Two decimals without trailing zeros or point: 52.73, 42, 94.5.
std::string svg_number(double value);
// 1.5m, 2k (half to even), else money_display.
std::string compact_money_display(const support::Decimal& value);

struct ChartPoint {
  std::string x, y, amount;
};
struct ChartLabel {
  std::string x, label;
};
struct ChartGuide {
  std::string y, label;
};
struct ReportMonthlyChart {
  int width = 640, height = 210, baseline = 176;
  std::vector<ChartPoint> points;
  std::string line_points, area_points;
  std::vector<ChartLabel> labels;
  std::vector<ChartGuide> guides;
};
ReportMonthlyChart build_report_monthly_chart(const std::vector<MonthlyRow>& rows);

struct MonthlyHighlight {
  std::string label, amount;
  bool is_active = false;
};
// The active month and up to two before it, newest first: the period's
// month, or today's month in the current year, or December.
std::vector<MonthlyHighlight> build_monthly_highlights(const std::vector<MonthlyRow>& rows,
                                                       int period_year,
                                                       std::chrono::year_month_day today);

}  // namespace tarvelo::services
