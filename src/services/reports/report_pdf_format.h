// How the report PDF prints amounts, percentages, dates and counts, and the
// value-axis scale of its bar chart. All texts are Latvian: a comma as the
// decimal separator and a blank between thousands.
//
// Pure functions; thread-safe.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "support/decimal.h"

namespace tarvelo::services {

// The value rounded to two places, ties to even; no value counts as 0.
support::Decimal report_money(const std::optional<support::Decimal>& value);
// 1 234 567,50; -12,00.
std::string fmt_amount(const std::optional<support::Decimal>& value);
// fmt_amount and " EUR".
std::string fmt_money(const std::optional<support::Decimal>& value);
// One decimal, rounded half up: 33,3%.
std::string fmt_percent(const support::Decimal& value);
// DD.MM.YYYY, "-" for no date.
std::string fmt_date(const std::optional<std::chrono::year_month_day>& date);
// From a million up "1,25 milj.", from a thousand up "2,50 tūkst.", else
// fmt_amount (by absolute value).
std::string fmt_compact_amount(const support::Decimal& value);
std::string fmt_compact_amount(double value);
// "1 gala rēķins", "11 gala rēķini", "21 gala rēķins".
std::string pluralize_lv(std::int64_t count, std::string_view singular, std::string_view plural);
// The axis maximum for a largest value: 1 for nothing, else 1, 2, 5 or 10
// times the power of ten that covers it (3 500 gives 5 000; 10.01 gives 20).
double rounded_chart_scale(double value);

}  // namespace tarvelo::services
