// The report PDF's number, date and count formats.
#include "services/reports/report_pdf_format.h"

#include <cmath>

#include <fmt/format.h>

#include "support/latvian_plural.h"

namespace tarvelo::services {

using support::Decimal;
using support::Rounding;

// No value prints as 0,00. Ties go to the even digit: 2.345 becomes 2.34 and 2.355 becomes 2.36.
Decimal report_money(const std::optional<Decimal>& value) {
  return value ? value->quantize(2, Rounding::HalfEven) : Decimal::from_minor(0, 2);
}

std::string fmt_amount(const std::optional<Decimal>& value) {
  const Decimal amount = report_money(value);
  const std::string digits = amount.abs().to_string();  // "1234567.50"
  const std::size_t point = digits.find('.');
  const std::string whole = digits.substr(0, point);
  std::string grouped;
  // Puts a blank before each digit followed by a multiple of three digits: "1234567" gets blanks
  // before the 2 and the 5, giving "1 234 567". The sign is removed first and put back in front.
  for (std::size_t i = 0; i < whole.size(); ++i) {
    if (i > 0 && (whole.size() - i) % 3 == 0) grouped += ' ';
    grouped += whole[i];
  }
  return (amount.is_negative() ? "-" : "") + grouped + "," + digits.substr(point + 1);
}

std::string fmt_money(const std::optional<Decimal>& value) { return fmt_amount(value) + " EUR"; }

// Swaps the "." of the quantized text for a comma: 33.33 gives "33,3%".
std::string fmt_percent(const Decimal& value) {
  std::string text = value.quantize(1, Rounding::HalfUp).to_string();
  text.replace(text.find('.'), 1, ",");
  return text + "%";
}

std::string fmt_date(const std::optional<std::chrono::year_month_day>& date) {
  if (!date) return "-";
  return fmt::format("{:02d}.{:02d}.{:04d}", unsigned(date->day()), unsigned(date->month()),
                     static_cast<int>(date->year()));
}

// The thresholds test the absolute value, so -2 500 prints as "-2,50 tūkst.". The quotient keeps
// six places and fmt_amount rounds it to two.
std::string fmt_compact_amount(const Decimal& value) {
  const Decimal size = value.abs();
  if (size >= Decimal::from_int(1000000))
    return fmt_amount(value.divide(Decimal::from_int(1000000), 6, Rounding::HalfEven)) + " milj.";
  if (size >= Decimal::from_int(1000))
    return fmt_amount(value.divide(Decimal::from_int(1000), 6, Rounding::HalfEven)) + " tūkst.";
  return fmt_amount(value);
}

std::string fmt_compact_amount(double value) {
  return fmt_compact_amount(Decimal::parse(fmt::format("{:.2f}", value)));
}

std::string pluralize_lv(std::int64_t count, std::string_view singular, std::string_view plural) {
  return support::latvian_count(count, singular, plural);
}

double rounded_chart_scale(double value) {
  if (value <= 0) return 1.0;
  double magnitude = 1.0;
  while (10 * magnitude < value) magnitude *= 10;
  for (double step : {1.0, 2.0, 5.0, 10.0})
    if (value / magnitude <= step) return step * magnitude;
  return 10 * magnitude;
}

}  // namespace tarvelo::services
