// The text of a quantity, as lines, PDFs, forms and reports print it: whole
// numbers without a decimal point ("2" for 2.000), others in plain
// fixed-point notation without trailing zeros ("1.5", "0.25", "0.001").
//
// Pure functions; thread-safe.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "support/decimal.h"

namespace tarvelo::invoices {

// A decimal in plain fixed-point notation without trailing zeros, and
// without a point when it is whole: 2.000 "2", 5.50 "5.5", 0.00 "0".
std::string plain_decimal_text(const support::Decimal& value);

// The empty text for no value.
std::string format_quantity(const std::optional<support::Decimal>& value);
// A quantity given as text: the empty text stays empty; a text that reads as
// a decimal number (with '.', optionally an exponent: "1E+3" gives "1000")
// is written as above; anything else comes back unchanged ("abc").
std::string format_quantity(std::string_view text);

}  // namespace tarvelo::invoices
