// Address fields, the country list and the one-line address.
#include "core/addressing.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "support/text.h"

namespace tarvelo::core {
namespace {

using sv = std::string_view;

// Same order as the members of StructuredAddress.
constexpr sv kStructuredFields[] = {"address_line1", "address_line2", "postal_code", "city",
                                    "country_subentity"};
constexpr sv kRequiredFields[] = {"address_line1", "city"};

// Lookups scan this table in order, so Latvia is found first; each entry holds the code, the
// Latvian name and the English name.
constexpr CountryChoice kCountries[] = {
    {"LV", "Latvija", "Latvia"},
    {"NL", "Nīderlande", "Netherlands"},
    {"BE", "Beļģija", "Belgium"},
    {"FR", "Francija", "France"},
    {"DE", "Vācija", "Germany"},
    {"ES", "Spānija", "Spain"},
    {"PL", "Polija", "Poland"},
    {"IT", "Itālija", "Italy"},
    {"GB", "Lielbritānija", "United Kingdom"},
    {"AT", "Austrija", "Austria"},
    {"EE", "Igaunija", "Estonia"},
    {"CZ", "Čehija", "Czechia"},
    {"LT", "Lietuva", "Lithuania"},
    {"SK", "Slovākija", "Slovakia"},
    {"FI", "Somija", "Finland"},
    {"HU", "Ungārija", "Hungary"},
    {"SE", "Zviedrija", "Sweden"},
    {"IE", "Īrija", "Ireland"},
    {"DK", "Dānija", "Denmark"},
    {"PT", "Portugāle", "Portugal"},
};

// Appends field at most once: {"city"} plus "legal_address" gives {"city", "legal_address"}, and
// adding it again changes nothing. Adding to an empty list would turn a full save into a partial
// one.
void add_field(UpdateFields& fields, std::string_view field) {
  if (fields.empty()) return;  // a full save writes every column anyway
  if (std::find(fields.begin(), fields.end(), field) == fields.end()) fields.emplace_back(field);
}

// The separator goes only between parts: {"LV-1010", "Rīga"} joined by " " gives "LV-1010 Rīga".
// An empty part after the first is kept, so callers drop empty parts before joining.
std::string join(const std::vector<std::string>& parts, sv separator) {
  std::string out;
  for (const std::string& part : parts) {
    if (!out.empty()) out += separator;
    out += part;
  }
  return out;
}

}  // namespace

// constinit means these spans are set before any dynamic initialisation, so code in other
// translation units can use them even during its own static setup.
constinit const std::span<const std::string_view> STRUCTURED_ADDRESS_FIELDS{kStructuredFields};
constinit const std::span<const std::string_view> REQUIRED_STRUCTURED_ADDRESS_FIELDS{
    kRequiredFields};
constinit const std::span<const CountryChoice> COUNTRY_CHOICES{kCountries};

std::string normalize_country_code(std::string_view code) {
  return support::to_upper_ascii(support::trim(code));
}

// An unlisted code comes back normalised, for example " us" gives "US"; an empty code gives "".
std::string country_name(std::string_view code, CountryNames names) {
  std::string normalized = normalize_country_code(code);
  for (const CountryChoice& country : kCountries)
    if (country.code == normalized)
      return std::string(names == CountryNames::english ? country.name_en : country.name);
  return normalized;
}

// The first listed country whose Latvian name is the whole text, or ends it after ", ", wins.
// "Brīvības iela 1, Rīga, Latvija" becomes "Brīvības iela 1, Rīga, Latvia". The match is exact and
// case-sensitive, so text that already ends in English is returned trimmed.
std::string address_with_english_country(std::string_view address) {
  std::string text = support::trim(address);
  for (const CountryChoice& country : kCountries) {
    const std::string tail = ", " + std::string(country.name);
    if (text == country.name) return std::string(country.name_en);
    if (support::ends_with(text, tail))
      return text.substr(0, text.size() - tail.size()) + ", " + std::string(country.name_en);
  }
  return text;
}

bool has_structured_address(const StructuredAddress& address) {
  // The postal code, second line and region are optional; a blank country code, first line or city
  // makes the address unstructured.
  return !normalize_country_code(address.country_code).empty() &&
         !support::trim(address.address_line1).empty() && !support::trim(address.city).empty();
}

// The trailing {} leaves legal_address empty.
StructuredAddress structured_address_values(const StructuredAddress& address) {
  return {support::trim(address.address_line1),
          support::trim(address.address_line2),
          support::trim(address.postal_code),
          support::trim(address.city),
          support::trim(address.country_subentity),
          normalize_country_code(address.country_code),
          {}};
}

std::string format_structured_address(const StructuredAddress& address, std::string_view fallback,
                                      CountryNames names) {
  // Only the fallback path ever uses `fallback`; a structured address is built from its own
  // fields.
  if (!has_structured_address(address))
    return names == CountryNames::english ? address_with_english_country(fallback)
                                          : support::trim(fallback);
  const StructuredAddress a = structured_address_values(address);
  std::vector<std::string> parts{a.address_line1};
  auto add = [&](const std::string& part) {
    if (!part.empty()) parts.push_back(part);
  };
  add(a.address_line2);
  // For example, line1 "Brīvības iela 1", city "Rīga" and postal code "LV-1010" with code LV give
  // "Brīvības iela 1, Rīga, LV-1010, Latvija".
  if (a.country_code == "LV") {
    // Latvian addresses put the postal code after the city and region.
    add(a.city);
    add(a.country_subentity);
    add(a.postal_code);
  } else {
    // Postal code and city share one part: NL with "1012 LP" and "Amsterdam" gives "..., 1012 LP
    // Amsterdam, Nīderlande".
    std::vector<std::string> locality;
    if (!a.postal_code.empty()) locality.push_back(a.postal_code);
    if (!a.city.empty()) locality.push_back(a.city);
    add(join(locality, " "));
    add(a.country_subentity);
  }
  // The country always ends the line; an unlisted code shows as the code itself.
  parts.push_back(country_name(a.country_code, names));
  return join(parts, ", ");
}

std::string format_structured_address(const StructuredAddress& address, CountryNames names) {
  return format_structured_address(address, address.legal_address, names);
}

// If the normalised code equals the stored one, nothing changes and the fields come back as given.
// " lv" becomes "LV" and adds `field`.
UpdateFields sync_country_code(StructuredAddress& address, UpdateFields update_fields,
                               std::string_view field) {
  std::string normalized = normalize_country_code(address.country_code);
  if (normalized == address.country_code) return update_fields;
  address.country_code = std::move(normalized);
  add_field(update_fields, field);
  return update_fields;
}

UpdateFields sync_legacy_address_from_structured(StructuredAddress& address,
                                                 UpdateFields update_fields,
                                                 std::string_view field) {
  if (!has_structured_address(address)) return update_fields;
  // Always in Latvian with no fallback, and the result is compared with the stored text, so a save
  // whose address is already in step writes no extra column.
  std::string formatted = format_structured_address(address, "");
  if (formatted == address.legal_address) return update_fields;
  address.legal_address = std::move(formatted);
  add_field(update_fields, field);
  return update_fields;
}

}  // namespace tarvelo::core
