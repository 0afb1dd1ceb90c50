// The currencies a document may be issued in: the ISO 4217 alphabetic codes
// the e-invoice rules accept as invoice currency, written in capitals as the
// e-invoice carries them (a typed "eur" is refused, not guessed).
//
// Pure functions over a constant table; thread-safe.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tarvelo::invoices {

inline constexpr const char* CURRENCY_ERROR =
    "Valūtai jābūt ISO 4217 trīs burtu kodam lielajiem burtiem, piemēram, EUR.";

// Whether `code` is one of the ISO 4217 alphabetic codes, exactly as written
// (three capitals).
bool is_iso_currency_code(std::string_view code);
// CURRENCY_ERROR for a code that is not one; none otherwise.
std::optional<std::string> currency_code_error(std::string_view code);

}  // namespace tarvelo::invoices
