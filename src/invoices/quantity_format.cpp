// Quantity texts.
#include "invoices/quantity_format.h"

#include <charconv>

#include "support/text.h"

namespace tarvelo::invoices {

namespace {

// Reads "<mantissa>[e<exponent>]" with a '.' separator; no value when it is
// not such a number or does not fit a Decimal.
std::optional<support::Decimal> read_number(std::string_view text) {
  // Leading and trailing ASCII blanks are ignored, so " 2.50 " reads as 2.50.
  text = support::trim_ascii(text);
  std::string_view mantissa = text;
  long exponent = 0;
  if (auto e = text.find_first_of("eE"); e != std::string_view::npos) {
    mantissa = text.substr(0, e);
    std::string_view exp = text.substr(e + 1);
    // Only one '+' is stripped; a second one, or an empty exponent as in "1e", rejects the text. A
    // '-' is left for from_chars, which reads negative exponents.
    if (!exp.empty() && exp.front() == '+') exp.remove_prefix(1);
    if (exp.empty() || exp.front() == '+') return std::nullopt;
    auto [end, ec] = std::from_chars(exp.data(), exp.data() + exp.size(), exponent);
    if (ec != std::errc() || end != exp.data() + exp.size()) return std::nullopt;
  }
  // A decimal comma makes the text unreadable, so "1,5" comes back unchanged.
  if (mantissa.find(',') != std::string_view::npos) return std::nullopt;
  auto value = support::Decimal::try_parse(mantissa);
  if (!value) return std::nullopt;
  try {
    if (exponent > 0) {
      // 10^38 is the largest power of ten that fits in __int128, whose maximum is about 1.7·10^38.
      // A product too large for a Decimal throws DecimalError, which is caught below.
      if (exponent > 38) return std::nullopt;
      __int128 factor = 1;
      for (long i = 0; i < exponent; ++i) factor *= 10;
      return *value * support::Decimal::from_mantissa(factor, 0);
    }
    if (exponent < 0) {
      // A negative exponent only raises the scale: "1.5e-2" has mantissa 15 and scale 1, becomes
      // scale 3 and so 0.015. A scale above kMaxScale is refused.
      long scale = value->scale() - exponent;
      if (scale > support::Decimal::kMaxScale) return std::nullopt;
      return support::Decimal::from_mantissa(value->mantissa(), static_cast<int>(scale));
    }
    return value;
  } catch (const support::DecimalError&) {
    return std::nullopt;
  }
}

}  // namespace

std::string plain_decimal_text(const support::Decimal& value) {
  std::string text = value.to_string();
  // A text without a point is already whole and is returned as is. Trailing zeros are trimmed only
  // after a point, so "100" keeps its zeros.
  if (text.find('.') == std::string::npos) return text;
  while (text.back() == '0') text.pop_back();
  // Drops a point left bare by the trimming: "2.000" becomes "2." and then "2".
  if (text.back() == '.') text.pop_back();
  return text;
}

std::string format_quantity(const std::optional<support::Decimal>& value) {
  if (!value) return {};
  return plain_decimal_text(*value);
}

std::string format_quantity(std::string_view text) {
  if (text.empty()) return {};
  auto value = read_number(text);
  // Text that does not read as a number is returned exactly as given, untrimmed.
  if (!value) return std::string(text);
  return plain_decimal_text(*value);
}

}  // namespace tarvelo::invoices
