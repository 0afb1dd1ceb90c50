// EU membership and VAT prefixes.
#include "clients/vat_countries.h"

#include <algorithm>

#include "support/text.h"

namespace tarvelo::clients {

// Leading and trailing white space goes before upper-casing, so " lv " becomes "LV".
std::string normalize_country_code(std::string_view code) {
  return support::to_upper_ascii(support::trim(code));
}

// Membership is tested on the normalised code, so " de" counts as EU.
bool is_eu_country(std::string_view code) {
  const std::string normal = normalize_country_code(code);
  return std::find(EU_COUNTRIES.begin(), EU_COUNTRIES.end(), normal) != EU_COUNTRIES.end();
}

// Normalises first, so "gr" also gives "EL".
std::string vat_prefix_for_country(std::string_view code) {
  std::string normal = normalize_country_code(code);
  return normal == "GR" ? "EL" : normal;
}

// The prefix is compared as given, with no normalising, so "gr" passes through unchanged.
std::string vies_country_code(std::string_view prefix) {
  return prefix == "GR" ? std::string("EL") : std::string(prefix);
}

}  // namespace tarvelo::clients
