// The period a report covers: one calendar month or one calendar year, as an
// immutable value compared by value. It is read from the query parameters of
// the reports page and the report PDF endpoint (never failing: anything it
// cannot read is the current month) and gives the titles, the PDF file name,
// the date range and the links of the reports page.
//
// Pure functions; thread-safe. "Today" is a date the caller gives, else the
// Riga date of the current clock.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/query_dict.h"
#include "invoices/financial_status.h"

namespace tarvelo::services {

// Lower-case month names and the short labels of the month links.
extern const std::vector<std::string> MONTH_NAMES_LOWER;
extern const std::vector<std::string> MONTH_SHORT_NAMES;

inline constexpr int MIN_REPORT_YEAR = 1;
inline constexpr int MAX_REPORT_YEAR = 9998;

struct MonthChoice {
  int number = 0;
  std::string label;
  bool is_active = false;
  std::string query_string;
};

class ReportPeriod {
 public:
  static ReportPeriod month_period(int year, int month);
  static ReportPeriod year_period(int year);
  // The month of `today`.
  static ReportPeriod default_period(std::optional<std::chrono::year_month_day> today = {});
  // From `period`, `year` and `month`; the default period for anything else.
  static ReportPeriod from_query(const framework::QueryDict& params,
                                 std::optional<std::chrono::year_month_day> today = {});

  // The same kind of period (the same month) in `year`.
  ReportPeriod with_year(int year) const;

  const std::string& mode() const { return mode_; }
  int year() const { return year_; }
  std::optional<int> month() const { return month_; }
  std::chrono::year_month_day start_date() const { return start_; }
  std::chrono::year_month_day end_date_exclusive() const { return end_; }
  // The issue-date range for the invoice queries.
  invoices::Period as_period() const { return {std::nullopt, start_, end_}; }

  bool is_month() const { return month_.has_value(); }
  bool is_year() const { return !month_.has_value(); }
  std::string month_name() const;         // "marts"; empty for a year
  std::string display_label() const;      // "Marts 2026", "Viss 2026. gads"
  std::string period_title() const;       // "2026. gada marts", "2026. gads"
  std::string filename_period() const;    // "2026-03", "2026"
  std::string filename() const;           // "Tarvelo_atskaite_2026-03.pdf"
  std::string date_from_display() const;  // "01.03.2026"
  std::string date_to_display() const;    // the last day included
  std::string query_string() const;       // "period=month&year=2026&month=3"
  std::vector<MonthChoice> month_choices() const;

  bool operator==(const ReportPeriod&) const = default;

 private:
  ReportPeriod(std::string mode, int year, std::optional<int> month);

  std::string mode_;
  int year_ = 0;
  std::optional<int> month_;
  std::chrono::year_month_day start_{};
  std::chrono::year_month_day end_{};
};

// A period as given, or the whole year of a number (a text that is no whole
// number throws std::invalid_argument).
inline const ReportPeriod& coerce_report_period(const ReportPeriod& period) { return period; }
ReportPeriod coerce_report_period(int year);
ReportPeriod coerce_report_period(std::string_view year);

// "DD.MM.YYYY".
std::string dotted_date(std::chrono::year_month_day date);

}  // namespace tarvelo::services
