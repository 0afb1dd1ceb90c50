// How the PDFs print dates, amounts and percentages. Pure functions.
//
// Callers append a blank and the currency code where an amount is shown with
// its currency ("120.50 EUR").
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "support/decimal.h"

namespace tarvelo::invoices {

// "05.03.2024"; the empty text for no date.
std::string fmt_date(std::optional<std::chrono::year_month_day> date);

// Exactly two decimals, a point, a leading minus for negatives, no grouping,
// no currency: 1234567.89, -12.50. More places round half to even.
std::string fmt_money(const support::Decimal& amount);

// The amount rounded half up to two places; no value counts as 0.
support::Decimal money(std::optional<support::Decimal> amount);

// Minus the absolute value (a credit's amounts print negative); no value
// counts as 0, and zero stays 0 (printed 0.00, no sign).
support::Decimal negative_money(std::optional<support::Decimal> amount);

// The number without trailing zeros and without a sign character: 10 for
// 10.00, 12.5 for 12.50, 0.05; the empty text for no value.
std::string fmt_percent(std::optional<support::Decimal> value);

}  // namespace tarvelo::invoices
