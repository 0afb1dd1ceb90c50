// The EU member states as the VAT rules see them, and their VAT prefixes.
//
// Greece is "GR" in the country list; its VAT numbers carry the prefix "EL",
// which is also the code the VIES service expects for it.
// Pure functions; thread-safe.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace tarvelo::clients {

inline constexpr std::array<std::string_view, 27> EU_COUNTRIES = {
    "AT", "BE", "BG", "CY", "CZ", "DE", "DK", "EE", "ES", "FI", "FR", "GR", "HR", "HU",
    "IE", "IT", "LT", "LU", "LV", "MT", "NL", "PL", "PT", "RO", "SE", "SI", "SK"};

// Trimmed and upper-cased.
std::string normalize_country_code(std::string_view code);

// Whether the normalised code is in EU_COUNTRIES.
bool is_eu_country(std::string_view code);

// The prefix the country's VAT numbers begin with: the normalised code, "EL"
// for "GR".
std::string vat_prefix_for_country(std::string_view code);

// The code VIES expects for a VAT-number prefix: "EL" for "GR", else the prefix.
std::string vies_country_code(std::string_view prefix);

}  // namespace tarvelo::clients
