// E-invoice endpoints: the Peppol Electronic Address Scheme (EAS) codes and
// the rule that turns a party's identifier, scheme choice, registration number
// and VAT number into the electronic address its e-invoices carry.
//
// Pure functions over constant tables; safe from any thread. Nothing throws:
// an address that cannot be resolved comes back with a Latvian `error`.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace tarvelo::invoices {

// Scheme choices as stored in `endpoint_scheme`.
inline constexpr std::string_view ENDPOINT_SCHEME_AUTO = "";
inline constexpr std::string_view ENDPOINT_SCHEME_VAT_PREFIX = "vat_prefix";
inline constexpr std::string_view LATVIAN_REGISTRATION_EAS = "0218";
// The model default of `endpoint_scheme` for the company and clients.
inline constexpr std::string_view LATVIAN_VAT_EAS = "9939";
// A scheme equal to one of these after trimming and case folding is automatic.
extern const std::span<const std::string_view> AUTO_ENDPOINT_SCHEME_VALUES;

inline constexpr std::string_view ENDPOINT_EMAIL_NOT_ALLOWED_ERROR =
    "E-pastu nedrīkst izmantot kā PVN numura vai reģistrācijas numura e-rēķina identifikatoru.";

struct EasScheme {
  std::string_view code;  // four digits
  std::string_view name;  // English name in the EAS list
};
// The 94 accepted EAS codes in ascending order: exactly the endpoint
// schemeID values e-invoices may carry.
extern const std::span<const EasScheme> PEPPOL_EAS_SCHEMES;

struct VatPrefixScheme {
  std::string_view prefix;  // "EL", "GR", "LV", ...
  std::string_view eas;     // that country's VAT scheme
};
// The 35 VAT-number prefixes with a VAT scheme; the 34 distinct codes among
// them are "the VAT schemes".
extern const std::span<const VatPrefixScheme> VAT_PREFIX_TO_EAS;

// The name of an accepted EAS code, or "" when the code is not accepted.
std::string_view peppol_eas_scheme_name(std::string_view code);
bool is_peppol_eas_scheme(std::string_view code);
// Whether `code` is one of the VAT schemes.
bool is_vat_eas_scheme(std::string_view code);

// A VAT number as endpoints use it: trimmed, upper-cased, blanks removed.
std::string normalize_endpoint_vat_number(std::string_view vat_number);
// A stored or typed scheme: trimmed, and "" for the automatic values.
std::string normalize_endpoint_scheme(std::string_view scheme);

// What the resolution reads of a company or client; an absent field is "".
// The company has no client type and so counts as a legal person.
struct EndpointParty {
  std::string endpoint_id;
  std::string endpoint_scheme;
  std::string registration_number;
  std::string vat_number;
  std::string country_code;
  std::string client_type;  // "natural_person" for private persons
};

// The EndpointParty of a record with the members endpoint_id,
// endpoint_scheme, registration_number, vat_number and country_code, and
// client_type when it has one.
template <class Party>
EndpointParty endpoint_party_of(const Party& party) {
  EndpointParty out{party.endpoint_id, party.endpoint_scheme, party.registration_number,
                    party.vat_number,  party.country_code,    {}};
  if constexpr (requires { party.client_type; }) out.client_type = party.client_type;
  return out;
}

enum class EndpointRole { buyer, supplier };

struct EndpointResolution {
  std::string endpoint_id;   // the electronic address
  std::string scheme_id;     // its EAS code
  std::string scheme_label;  // the EAS list's name of that code
  std::string source;        // "manual", "vat_number" or "registration_number"
  std::string error;         // a Latvian message when nothing resolved; the rest is then empty

  bool is_valid() const { return !endpoint_id.empty() && !scheme_id.empty() && error.empty(); }
};

// The electronic address of a party: the company as `supplier`, clients as
// `buyer` (the role only picks the wording of the error).
EndpointResolution resolve_endpoint_identifier(const EndpointParty& party,
                                               EndpointRole role = EndpointRole::buyer);

// What the scheme select of an edit form shows for a stored scheme: "" for the
// automatic values, "vat_prefix" for any VAT scheme, else the scheme trimmed.
std::string endpoint_form_scheme_value(std::string_view stored_scheme);

}  // namespace tarvelo::invoices
