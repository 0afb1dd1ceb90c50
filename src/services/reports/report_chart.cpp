// The reports page's chart and highlights.
#include "services/reports/report_chart.h"

#include <algorithm>

#include <fmt/format.h>

#include "services/reports/report_format.h"

namespace tarvelo::services {

// Read by a month's number less one, so January is index 0.
const std::vector<std::string> REPORT_MONTH_SHORT_LABELS = {
    "Jan", "Feb", "Mar", "Apr", "Mai", "Jūn", "Jūl", "Aug", "Sep", "Okt", "Nov", "Dec"};

using support::Decimal;
using support::Rounding;

std::string svg_number(double value) {
  std::string text = fmt::format("{:.2f}", value);
  text.erase(text.find_last_not_of('0') + 1);
  if (text.back() == '.') text.pop_back();
  return text == "-0" ? "0" : text;
}

// Rounds half to even, so 1,250,000 shows as 1.2m and 2,500 as 2k. Values below 1,000, negatives
// included, keep money_display.
std::string compact_money_display(const Decimal& value) {
  if (value >= Decimal::from_int(1000000))
    return value.divide(Decimal::from_int(1000000), 1, Rounding::HalfEven).to_string() + "m";
  if (value >= Decimal::from_int(1000))
    return value.divide(Decimal::from_int(1000), 0, Rounding::HalfEven).to_string() + "k";
  return money_display(value);
}

// Each month's x is spread evenly from 42 across 580 px. Its y runs from 18 for the largest issued
// amount down to the baseline 176 (18 + 158) for zero.
ReportMonthlyChart build_report_monthly_chart(const std::vector<MonthlyRow>& rows) {
  constexpr double left = 42, top = 18, plot_width = 580, plot_height = 158;
  ReportMonthlyChart chart;
  Decimal maximum = zero_money();
  for (const auto& row : rows) maximum = std::max(maximum, row.issued);
  // A zero maximum uses 1.0 so nothing is divided by zero, and every point lies on the baseline.
  // With a maximum of 1000, a month of 500 gets y = 18 + 158 × 0.5 = 97.
  const double scale = maximum.is_zero() ? 1.0 : std::stod(maximum.to_string());
  // A single row sits at x = 42, since its index is 0.
  const double step =
      rows.size() > 1 ? plot_width / static_cast<double>(rows.size() - 1) : plot_width;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const double value = std::stod(rows[i].issued.to_string());
    ChartPoint point{svg_number(left + step * static_cast<double>(i)),
                     svg_number(top + plot_height * (1 - value / scale)),
                     money_display(rows[i].issued)};
    if (!chart.line_points.empty()) chart.line_points += ' ';
    chart.line_points += point.x + "," + point.y;
    chart.labels.push_back({point.x, REPORT_MONTH_SHORT_LABELS[rows[i].number - 1]});
    chart.points.push_back(std::move(point));
  }
  // The area polygon drops from the line's ends to the baseline at 176, closing it under the line.
  if (!chart.points.empty())
    chart.area_points =
        chart.points.front().x + ",176 " + chart.line_points + " " + chart.points.back().x + ",176";
  // The three guide y values 18, 97 and 176 are where the maximum, its half (in cents) and zero
  // fall by the same formula.
  const Decimal half = maximum.is_zero()
                           ? zero_money()
                           : maximum.divide(Decimal::from_int(2), 2, Rounding::HalfEven);
  chart.guides = {
      {"18", compact_money_display(maximum)}, {"97", compact_money_display(half)}, {"176", "0"}};
  return chart;
}

std::vector<MonthlyHighlight> build_monthly_highlights(const std::vector<MonthlyRow>& rows,
                                                       int period_year,
                                                       std::chrono::year_month_day today) {
  const auto highlight = [](const MonthlyRow& row, bool active) {
    return MonthlyHighlight{first_letters(row.name, 3), money_display(row.issued), active};
  };
  if (rows.empty()) return {};
  // A single row is shown active whatever the date.
  if (rows.size() == 1) return {highlight(rows[0], true)};
  // In the current year, today's month less one is the row index. In other years it is the last
  // row. In March, for example, rows 2, 1 and 0 are shown, newest first.
  const int active = period_year == static_cast<int>(today.year())
                         ? static_cast<int>(unsigned(today.month())) - 1
                         : static_cast<int>(rows.size()) - 1;
  std::vector<MonthlyHighlight> out;
  for (int i = active; i >= 0 && i > active - 3; --i)
    out.push_back(highlight(rows[i], i == active));
  return out;
}

}  // namespace tarvelo::services
