// The small formatters and tables the dashboard, the reports page, the
// report data and the report PDF share: money and percentage texts, the
// status colours and the CSS background of a status donut.
//
// Pure functions; thread-safe.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "support/decimal.h"

namespace tarvelo::services {

struct StatusVisual {
  std::string_view label;
  std::string_view tone;
  std::string_view color;
};
// The order of every status summary.
inline constexpr std::array<StatusVisual, 4> STATUS_VISUALS = {{
    {"Apmaksāti", "green", "#16a34a"},
    {"Gaida apmaksu", "orange", "#f59e0b"},
    {"Kavēti", "red", "#dc2626"},
    {"Kredītrēķini", "violet", "#7c3aed"},
}};
inline constexpr std::string_view DONUT_EMPTY_BACKGROUND = "#e2e8f0";

// Month names with a capital initial ("Janvāris" ... "Decembris").
extern const std::vector<std::string> MONTH_NAMES;

// The first `letters` characters of a UTF-8 text ("Jūn" of "Jūnijs").
std::string first_letters(std::string_view text, int letters);

// 0.00 (scale 2).
support::Decimal zero_money();

// Two decimals, a point, no grouping, no currency: 1234.50, -5.00.
std::string money_display(const support::Decimal& value);

// Money as every page shows it, the form of the forms and the invoice list:
// two decimals after a comma, no grouping, no currency (1234,50). Data
// values (JSON, CSV, XML, the report PDF) keep money_display.
std::string page_money_display(const support::Decimal& value);
// Amounts per currency other than the home one (minor units). Sums never
// add currencies: each of these is shown beside the home-currency figure.
using OtherCurrencyTotals = std::map<std::string, std::int64_t>;
// "Citās valūtās: 1210,00 USD, 50,00 GBP" (codes in order) in the pages'
// money form, or empty when every amount is 0.00.
std::string other_currencies_text(const OtherCurrencyTotals& totals);
// Documents in one other currency: how many, and their amount (minor units).
struct CountedAmount {
  std::int64_t count = 0;
  std::int64_t minor = 0;
};
using OtherCurrencyCounts = std::map<std::string, CountedAmount>;
// "Citās valūtās: 1 rēķins · 1210,00 USD, 2 rēķini · 50,00 GBP" (codes in
// order; the noun agrees with each count), or empty without any document.
std::string other_currencies_text(const OtherCurrencyCounts& totals, std::string_view singular,
                                  std::string_view plural);

// A percentage as pages show it: its own places after a comma and " %"
// (21,0 %).
std::string page_percentage_display(const support::Decimal& value);

// count x 100 / total, rounded half up to one place; 0.0 when total is not
// above zero.
support::Decimal percentage(const support::Decimal& count, const support::Decimal& total);
support::Decimal percentage(std::int64_t count, std::int64_t total);
// A decimal unchanged; a text read as a decimal ('.' or ','), empty as 0.
// Throws support::DecimalError for a text that is no number.
support::Decimal report_decimal(std::string_view text);

struct DonutItem {
  std::int64_t count = 0;
  std::string color;
};
// "conic-gradient(<colour> <start>deg <end>deg, ...)" over the items with a
// count above 0, or DONUT_EMPTY_BACKGROUND when they add up to nothing.
std::string build_status_donut_style(const std::vector<DonutItem>& items);

}  // namespace tarvelo::services
