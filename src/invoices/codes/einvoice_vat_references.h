// VAT exemption references (the legal bases of 0 % and exempt lines) and the
// rule that gives a line its UNCL5305 VAT category code in the e-invoice.
//
// The tables are constant and live for the whole program; the alias index is
// built once, on first use, and is safe to read from any thread. Nothing here
// throws: unreadable rates count as 0 and unknown references as free text.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "support/decimal.h"

namespace tarvelo::invoices {

// Reference keys, as lines and catalogue items store them.
inline constexpr std::string_view VAT_REFERENCE_EU_SUPPLY = "eu_supply";
inline constexpr std::string_view VAT_REFERENCE_EXPORT = "export";
inline constexpr std::string_view VAT_REFERENCE_SERVICE_EU = "service_eu";
// A service to a business outside the EU (place of supply where the
// customer is established): 0 %, category E with its reason.
inline constexpr std::string_view VAT_REFERENCE_SERVICE_OUTSIDE_EU = "service_outside_eu";
inline constexpr std::string_view VAT_REFERENCE_REVERSE_CHARGE = "reverse_charge";
inline constexpr std::string_view VAT_REFERENCE_EDUCATION = "education";
// A basis written as free text in the separate custom-text field; no record.
inline constexpr std::string_view VAT_REFERENCE_CUSTOM = "custom";

struct VatReference {
  std::string_view key;
  std::string_view xml_category;  // the category the reference imposes, or empty
  std::string_view xml_reason;    // the exemption reason the e-invoice carries, or empty
  std::span<const std::string_view> aliases;  // accepted input; the first is the key
};

// The six listed references: eu_supply, export, service_eu,
// service_outside_eu, reverse_charge, education.
extern const std::span<const VatReference> VAT_REFERENCES;
// The references that fix the line's category: eu_supply, export,
// service_outside_eu, reverse_charge, education (not service_eu).
extern const std::span<const std::string_view> STRUCTURED_VAT_REFERENCE_KEYS;
// E, G, K, O, AE: an exemption reason must accompany them.
extern const std::span<const std::string_view> VAT_XML_CATEGORIES_REQUIRING_REASON;
// S, Z: an exemption reason must not accompany them.
extern const std::span<const std::string_view> VAT_XML_CATEGORIES_FORBIDDING_REASON;

// The key an alias is indexed and looked up under: white space collapsed,
// case-folded, then every run of white space and . _ / [ ] ( ) ; : , -
// deleted; so "Intra-community supply" and "INTRA_COMMUNITY.SUPPLY" meet.
std::string vat_reference_lookup_key(std::string_view value);

// Every alias of every reference by vat_reference_lookup_key. Points into
// VAT_REFERENCES.
const std::unordered_map<std::string, const VatReference*>& vat_references_by_alias();

// The reference a typed or stored value names, or nullptr (also for "").
const VatReference* find_vat_reference(std::string_view value);

struct NormalizedVatReference {
  std::string key;           // a reference key, "custom" or empty
  std::string xml_category;  // a category code or empty
  std::string reason_text;   // the exemption reason to use, or empty
  std::string custom_text;   // the free text, or empty
  bool is_custom = false;
};

// What a stored or entered (reference, custom text) pair means: a listed
// reference, a free-text basis (also free text left in the reference field by
// older records) or nothing.
NormalizedVatReference normalize_vat_reference(std::string_view vat_reference = {},
                                               std::string_view vat_reference_custom = {});

// The (reference, custom text) pair forms and records store: ("", "") for
// nothing, ("custom", text) for free text, (key, "") for a listed reference
// (a custom text given with it is dropped).
std::pair<std::string, std::string> normalize_vat_reference_form_values(
    std::string_view vat_reference = {}, std::string_view vat_reference_custom = {});

bool vat_category_requires_reference(std::string_view xml_category);
bool vat_category_forbids_reference(std::string_view xml_category);

// A rate text as a decimal without trailing zeros; empty or unreadable text
// gives 0.
support::Decimal decimal_rate(std::string_view value);
support::Decimal decimal_rate(const support::Decimal& value);

// One of S, Z, E, AE, K, G, O for a line's rate, category (standard, reduced,
// zero, exempt, reverse_charge, non_taxable) and reference pair.
std::string resolve_xml_vat_category(const support::Decimal& vat_rate,
                                     std::string_view vat_category,
                                     std::string_view vat_reference = {},
                                     std::string_view vat_reference_custom = {});
// The same with the rate as text (read by decimal_rate).
std::string resolve_xml_vat_category(std::string_view vat_rate, std::string_view vat_category,
                                     std::string_view vat_reference = {},
                                     std::string_view vat_reference_custom = {});

}  // namespace tarvelo::invoices
