// International bank account numbers as the company page takes them: stored
// without blanks and in capitals, checked by their check digits (ISO 13616,
// mod 97), shown in groups of four.
//
// Pure functions; thread-safe.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tarvelo::companies {

inline constexpr const char* IBAN_ERROR =
    "IBAN nav korekts: pārbaudi valsts kodu, kontrolciparus un konta numuru.";

// Every white-space character removed, ASCII letters upper-cased.
std::string normalize_iban(std::string_view text);
// Whether a normalised IBAN has the form (two letters, two digits, 11 to 30
// letters or digits) and its check digits hold (the number read with the
// first four characters moved to the end, letters as 10 to 35, leaves 1
// modulo 97).
bool is_valid_iban(std::string_view normalized);
// IBAN_ERROR for a text whose normalised form is not valid; none otherwise.
std::optional<std::string> iban_error(std::string_view text);
// The normalised IBAN in groups of four separated by blanks
// ("LV80 BANK 0000 4350 1954 1"); an empty text stays empty.
std::string format_iban(std::string_view text);

}  // namespace tarvelo::companies
