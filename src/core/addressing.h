// Structured addresses of the company and clients: the country list, the
// one-line form printed on documents, and the save-time rules that keep the
// country code normalised and the older free-text address in step with the
// structured fields.
//
// Plain functions over StructuredAddress; no state, safe from any thread,
// nothing throws. A model copies its fields in with structured_address_of and
// runs sync_address_on_save from its save path.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tarvelo::core {

// The structured fields besides country_code, in their order.
extern const std::span<const std::string_view> STRUCTURED_ADDRESS_FIELDS;
// address_line1 and city: without them an address is not structured.
extern const std::span<const std::string_view> REQUIRED_STRUCTURED_ADDRESS_FIELDS;

struct CountryChoice {
  std::string_view code;
  std::string_view name;     // Latvian
  std::string_view name_en;  // English, the ISO 3166 short name in common use
};
// The 20 countries of the country select, Latvia first.
extern const std::span<const CountryChoice> COUNTRY_CHOICES;

struct StructuredAddress {
  std::string address_line1;
  std::string address_line2;
  std::string postal_code;
  std::string city;
  std::string country_subentity;  // region
  std::string country_code;
  std::string legal_address;  // the free-text address kept beside the structured fields
};

// The address fields of a record that has the six structured members and
// legal_address.
template <class Party>
StructuredAddress structured_address_of(const Party& party) {
  return {party.address_line1,     party.address_line2, party.postal_code,  party.city,
          party.country_subentity, party.country_code,  party.legal_address};
}

// Trimmed and upper-cased: " lv" -> "LV".
std::string normalize_country_code(std::string_view code);
// The language of the country names in an address: the pages and Latvian
// documents name countries in Latvian, English documents in English.
enum class CountryNames { latvian, english };

// The name of a listed country, else the normalised code itself.
std::string country_name(std::string_view code, CountryNames names = CountryNames::latvian);

// An address formatted with Latvian country names (a stored snapshot, a typed
// address) with the listed country that ends it named in English:
// "Rīga, LV-1010, Latvija" -> "Rīga, LV-1010, Latvia". Any other text is
// returned trimmed and otherwise unchanged.
std::string address_with_english_country(std::string_view address);

// A country code and a non-blank first line and city.
bool has_structured_address(const StructuredAddress& address);
// The structured fields trimmed and the country code normalised (the
// free-text address is left empty).
StructuredAddress structured_address_values(const StructuredAddress& address);

// The one-line address: for Latvia street, extra line, city, region, postal
// code, "Latvija"; elsewhere street, extra line, "postal code city", region,
// country name; parts joined by ", ". Without a structured address the
// trimmed `fallback` (in English, through address_with_english_country).
std::string format_structured_address(const StructuredAddress& address, std::string_view fallback,
                                      CountryNames names = CountryNames::latvian);
// The same, falling back on the address's own legal_address.
std::string format_structured_address(const StructuredAddress& address,
                                      CountryNames names = CountryNames::latvian);

// The columns a partial save writes, as the models' update() takes them;
// empty for a full save.
using UpdateFields = std::vector<std::string>;

// Normalises address.country_code; a partial save that changes it gets
// `field` added to its columns (once).
UpdateFields sync_country_code(StructuredAddress& address, UpdateFields update_fields,
                               std::string_view field = "country_code");
// With a complete structured address, rewrites address.legal_address with the
// formatted address when they differ (a partial save gets `field` added); an
// incomplete structured address leaves the free text untouched.
UpdateFields sync_legacy_address_from_structured(StructuredAddress& address,
                                                 UpdateFields update_fields,
                                                 std::string_view field = "legal_address");

// Both steps, in the order every save runs them, written back into a record
// with the structured members and legal_address. Returns the widened fields.
template <class Party>
UpdateFields sync_address_on_save(Party& party, UpdateFields update_fields) {
  StructuredAddress address = structured_address_of(party);
  update_fields = sync_country_code(address, std::move(update_fields));
  update_fields = sync_legacy_address_from_structured(address, std::move(update_fields));
  party.country_code = std::move(address.country_code);
  party.legal_address = std::move(address.legal_address);
  return update_fields;
}

}  // namespace tarvelo::core
