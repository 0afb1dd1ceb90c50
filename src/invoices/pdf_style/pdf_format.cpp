// Date, money and percent texts of the PDFs.
#include "invoices/pdf_style/pdf_format.h"

#include <fmt/format.h>

namespace tarvelo::invoices {

using support::Decimal;
using support::Rounding;

// The day and month are zero-padded to two digits and the year to four, so 2024-03-05 gives
// "05.03.2024".
std::string fmt_date(std::optional<std::chrono::year_month_day> date) {
  if (!date) return {};
  return fmt::format("{:02}.{:02}.{:04}", static_cast<unsigned>(date->day()),
                     static_cast<unsigned>(date->month()), static_cast<int>(date->year()));
}

std::string fmt_money(const Decimal& amount) {
  // Half-even rounding sends a tie to the even cent: 2.345 gives 2.34 and 2.355 gives 2.36.
  return amount.quantize(2, Rounding::HalfEven).to_string();
}

Decimal money(std::optional<Decimal> amount) {
  // Unlike fmt_money this rounds ties upward, so 2.345 gives 2.35; passing the result to fmt_money
  // changes nothing further.
  return amount.value_or(Decimal()).quantize(2, Rounding::HalfUp);
}

// Taking the absolute value before negating maps both 5 and -5 to -5; no rounding happens here.
Decimal negative_money(std::optional<Decimal> amount) { return -amount.value_or(Decimal()).abs(); }

std::string fmt_percent(std::optional<Decimal> value) {
  if (!value) return {};
  std::string text = value->to_string();
  // Trimming runs only when there is a point, so "100" keeps its zeros. For example, "10.00" trims
  // to "10." and then loses the point.
  if (text.find('.') != std::string::npos) {
    text.erase(text.find_last_not_of('0') + 1);
    if (text.back() == '.') text.pop_back();
  }
  return text;
}

}  // namespace tarvelo::invoices
