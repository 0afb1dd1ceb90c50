// VAT numbers: normalisation, the identity a VIES check is made for, the
// split into country prefix and rest, and the per-country format check.
//
// Pure functions; thread-safe.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tarvelo::clients {

// Every white-space character, full stop and hyphen removed, then upper-cased
// ("de 123.456-789" -> "DE123456789").
std::string normalize_vat_number(std::string_view number);

// The (country code, VAT number) pair a check is made for, both normalised.
struct ViesIdentity {
  std::string country_code;
  std::string vat_number;
  bool operator==(const ViesIdentity&) const = default;
};

ViesIdentity normalized_vies_identity(std::string_view country_code, std::string_view vat_number);

// Whether two identities name the same number; "GR" and "EL" count as the
// same country, since a Greek client is "GR" while its numbers carry "EL".
bool same_vies_identity(const ViesIdentity& a, const ViesIdentity& b);

struct VatNumberParts {
  std::string prefix;  // two letters
  std::string rest;
};

// (first two characters, the rest) when the normalised number has at least two
// characters and begins with two letters A-Z; otherwise (the normalised
// fallback country, the whole normalised number).
VatNumberParts split_vat_number(std::string_view number, std::string_view fallback_country);

struct VatFormatCheck {
  bool ok = false;
  std::string message;  // empty when ok
};

// The format rules, first failing step deciding: an empty number, a character
// other than A-Z and 0-9, the country's pattern (when it has one) not matched
// in full, a number that does not begin with the country's VAT prefix.
VatFormatCheck validate_vat_number_format(std::string_view country_code, std::string_view number);

// The pattern a normalised number of `country_code` must match in full, as an
// ECMAScript regular expression; nothing for a country without one.
std::optional<std::string_view> vat_format_pattern(std::string_view country_code);

}  // namespace tarvelo::clients
