// The EAS tables and the endpoint resolution of a company or client.
#include "invoices/codes/einvoice_endpoint_schemes.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <array>
#include <cstdint>

#include "core/addressing.h"
#include "support/text.h"

namespace tarvelo::invoices {
namespace {

using sv = std::string_view;

// These are compared after trimming and case folding, so " Auto " and a blank scheme both mean the
// scheme is chosen automatically.
constexpr sv kAutoValues[] = {"", "auto", "automatic"};

// Codes must stay strictly ascending, because peppol_eas_scheme_name looks them up with
// lower_bound. The static_assert below enforces this.
constexpr EasScheme kEasSchemes[] = {
    {"0002", "System Information et Repertoire des Entreprise et des Etablissements: SIRENE"},
    {"0007", "Organisationsnummer"},
    {"0009", "SIRET-CODE"},
    {"0037", "LY-tunnus"},
    {"0060", "Data Universal Numbering System (D-U-N-S Number)"},
    {"0088", "EAN Location Code"},
    {"0096", "The Danish Business Authority - P-number (DK:P)"},
    {"0097", "FTI - Ediforum Italia, (EDIRA compliant)"},
    {"0106",
     "Vereniging van Kamers van Koophandel en Fabrieken in Nederland (Association of Chambers of "
     "Commerce and Industry in the Netherlands), Scheme (EDIRA compliant)"},
    {"0130", "Directorates of the European Commission"},
    {"0135", "SIA Object Identifiers"},
    {"0142", "SECETI Object Identifiers"},
    {"0147", "Standard Company Code"},
    {"0151", "Australian Business Number (ABN) Scheme"},
    {"0154", "Identification number of economic subjects: (ICO)"},
    {"0158",
     "Identification number of economic subject (ICO) Act on State Statistics of 29 November "
     "2001, § 27"},
    {"0170", "Teikoku Company Code"},
    {"0177", "Odette International Limited"},
    {"0183",
     "Numéro d'identification suisse des enterprises (IDE), Swiss Unique Business Identification "
     "Number (UIDB)"},
    {"0184", "DIGSTORG"},
    {"0188", "Corporate Number of The Social Security and Tax Number System"},
    {"0190", "Dutch Originator's Identification Number"},
    {"0191", "Centre of Registers and Information Systems of the Ministry of Justice"},
    {"0192", "Enhetsregisteret ved Bronnoysundregisterne"},
    {"0193", "UBL.BE party identifier"},
    {"0194", "KOIOS Open Technical Dictionary"},
    {"0195", "Singapore UEN identifier"},
    {"0196", "Kennitala - Iceland legal id for individuals and legal entities"},
    {"0198", "ERSTORG"},
    {"0199", "Global legal entity identifier (GLEIF)"},
    {"0200", "Legal entity code (Lithuania)"},
    {"0201", "Codice Univoco Unità Organizzativa iPA"},
    {"0202", "Indirizzo di Posta Elettronica Certificata"},
    {"0203", "eDelivery Network Participant identifier"},
    {"0204", "Leitweg-ID"},
    {"0205", "CODDEST"},
    {"0208", "Numero d'entreprise / ondernemingsnummer / Unternehmensnummer"},
    {"0209", "GS1 identification keys"},
    {"0210", "CODICE FISCALE"},
    {"0211", "PARTITA IVA"},
    {"0212", "Finnish Organization Identifier"},
    {"0213", "Finnish Organization Value Add Tax Identifier"},
    {"0215", "Net service ID"},
    {"0216", "OVTcode"},
    {"0217", "The Netherlands Chamber of Commerce and Industry establishment number"},
    {"0218", "Unified registration number (Latvia)"},
    {"0221", "The registered number of the qualified invoice issuer"},
    {"0225", "FRCTC ELECTRONIC ADDRESS"},
    {"0230", "National e-Invoicing Framework"},
    {"0235", "UAE Tax Identification Number (TIN)"},
    {"0240", "Register of legal persons (in French : Répertoire des personnes morales)"},
    {"0244", "EAS 0244"},
    {"0245", "EAS 0245"},
    {"9910", "Hungary VAT number"},
    {"9913", "Business Registers Network"},
    {"9914", "Austria VAT number"},
    {"9915", "Österreichisches Verwaltungs bzw. Organisationskennzeichen"},
    {"9918", "SOCIETY FOR WORLDWIDE INTERBANK FINANCIAL, TELECOMMUNICATION S.W.I.F.T"},
    {"9919", "Kennziffer des Unternehmensregisters"},
    {"9920", "Agencia Española de Administración Tributaria"},
    {"9922", "Andorra VAT number"},
    {"9923", "Albania VAT number"},
    {"9924", "Bosnia and Herzegovina VAT number"},
    {"9925", "Belgium VAT number"},
    {"9926", "Bulgaria VAT number"},
    {"9927", "Switzerland VAT number"},
    {"9928", "Cyprus VAT number"},
    {"9929", "Czech Republic VAT number"},
    {"9930", "Germany VAT number"},
    {"9931", "Estonia VAT number"},
    {"9932", "United Kingdom VAT number"},
    {"9933", "Greece VAT number"},
    {"9934", "Croatia VAT number"},
    {"9935", "Ireland VAT number"},
    {"9936", "Liechtenstein VAT number"},
    {"9937", "Lithuania VAT number"},
    {"9938", "Luxemburg VAT number"},
    {"9939", "Latvia VAT number"},
    {"9940", "Monaco VAT number"},
    {"9941", "Montenegro VAT number"},
    {"9942", "Macedonia, the former Yugoslav Republic of VAT number"},
    {"9943", "Malta VAT number"},
    {"9944", "Netherlands VAT number"},
    {"9945", "Poland VAT number"},
    {"9946", "Portugal VAT number"},
    {"9947", "Romania VAT number"},
    {"9948", "Serbia VAT number"},
    {"9949", "Slovenia VAT number"},
    {"9950", "Slovakia VAT number"},
    {"9951", "San Marino VAT number"},
    {"9952", "Turkey VAT number"},
    {"9953", "Holy See / Vatican VAT number"},
    {"9957", "France VAT number"},
    {"9959", "Employer Identification Number (EIN, USA)"},
};

// Greece answers to both its VIES prefix EL and its ISO code GR. Spain,
// Italy, Finland, Sweden, Denmark and Hungary have no entry: their VAT
// numbers give no VAT scheme.
constexpr VatPrefixScheme kVatPrefixes[] = {
    {"AD", "9922"}, {"AL", "9923"}, {"AT", "9914"}, {"BA", "9924"}, {"BE", "9925"}, {"BG", "9926"},
    {"CH", "9927"}, {"CY", "9928"}, {"CZ", "9929"}, {"DE", "9930"}, {"EE", "9931"}, {"FR", "9957"},
    {"GB", "9932"}, {"EL", "9933"}, {"GR", "9933"}, {"HR", "9934"}, {"IE", "9935"}, {"LI", "9936"},
    {"LT", "9937"}, {"LU", "9938"}, {"LV", "9939"}, {"MC", "9940"}, {"ME", "9941"}, {"MK", "9942"},
    {"MT", "9943"}, {"NL", "9944"}, {"PL", "9945"}, {"PT", "9946"}, {"RO", "9947"}, {"RS", "9948"},
    {"SI", "9949"}, {"SK", "9950"}, {"SM", "9951"}, {"TR", "9952"}, {"VA", "9953"},
};

// Neighbouring codes are compared as strings. For the table's four-digit codes this matches
// numeric order, and a duplicate code also fails the check.
constexpr bool eas_codes_ascend() {
  for (std::size_t i = 1; i < std::size(kEasSchemes); ++i)
    if (!(kEasSchemes[i - 1].code < kEasSchemes[i].code)) return false;
  return true;
}
// An out-of-order edit to the table fails the build instead of making lookups silently miss.
static_assert(eas_codes_ascend(), "the EAS table is searched by halving");

constexpr sv kPrefixError =
    "PVN numuram nav atpazīts valsts prefikss e-rēķina identifikatora tipa noteikšanai.";
constexpr sv kInvalidSchemeError = "Izvēlies derīgu e-rēķina identifikatora tipu.";
constexpr sv kSchemeMissingError =
    "Norādot e-rēķina identifikatoru, izvēlies arī identifikatora tipu.";
constexpr sv kSupplierError =
    "Pārdevēja e-rēķina identifikatoru nevar noteikt automātiski. Pārbaudi uzņēmuma "
    "reģistrācijas/PVN numuru vai izvēlies identifikatora tipu.";
constexpr sv kBuyerError =
    "Pircēja e-rēķina identifikatoru nevar noteikt automātiski. Pārbaudi klienta "
    "reģistrācijas/PVN numuru vai izvēlies identifikatora tipu.";

// The text is decoded as UTF-8 with ICU, and the result is true if any code point anywhere in it
// is Unicode white space. Malformed bytes decode to a negative value and are skipped.
bool is_white_space(sv text) {
  const auto* p = reinterpret_cast<const uint8_t*>(text.data());
  const auto n = static_cast<int32_t>(text.size());
  for (int32_t i = 0; i < n;) {
    UChar32 c;
    U8_NEXT(p, i, n, c);
    if (c >= 0 && u_isUWhiteSpace(c)) return true;
  }
  return false;
}

// One at sign between two parts without at signs or white space, the second
// with a full stop that has text on both sides.
bool looks_like_email(sv text) {
  // Exactly one at sign is required, and it may not come first: "a@b@c" and "@b.c" both fail here.
  std::size_t at = text.find('@');
  if (at == sv::npos || at == 0 || text.find('@', at + 1) != sv::npos) return false;
  // White space anywhere in the text, not only around the at sign, rules out an email.
  if (is_white_space(text)) return false;
  sv domain = text.substr(at + 1);
  std::size_t dot = domain.find('.');
  // A leading full stop in the domain is skipped, so a later one must separate the parts. For
  // "a@.b.c" the dot found is at 2, and 3 < 4 holds, so it counts. For "a@b." the dot is at 1, and
  // 2 < 2 fails, so it does not.
  if (dot == 0) dot = domain.find('.', 1);
  return dot != sv::npos && dot + 1 < domain.size();
}

// The number must already be normalized, so the prefix is two ASCII capitals followed by at least
// one more character. "LV400" gives "9939", while "lv400", "ES123" and "LV" give nothing.
sv vat_scheme_of(sv normalized_vat) {
  if (normalized_vat.size() < 3) return {};
  auto is_letter = [](char c) { return c >= 'A' && c <= 'Z'; };
  if (!is_letter(normalized_vat[0]) || !is_letter(normalized_vat[1])) return {};
  sv prefix = normalized_vat.substr(0, 2);
  // This is a linear scan. Both EL and GR map to 9933.
  for (const VatPrefixScheme& entry : kVatPrefixes)
    if (entry.prefix == prefix) return entry.eas;
  return {};
}

// Only the message is set, so the endpoint, scheme, label and source stay empty, as
// EndpointResolution describes.
EndpointResolution failure(sv message) {
  EndpointResolution out;
  out.error = message;
  return out;
}

// The label comes from the EAS table. For a code absent from that table the label would be empty.
EndpointResolution success(std::string endpoint_id, sv scheme, sv source) {
  return {std::move(endpoint_id), std::string(scheme), std::string(peppol_eas_scheme_name(scheme)),
          std::string(source), ""};
}

// The address of a VAT-number endpoint: the typed identifier, else the
// party's VAT number; its scheme always follows the number's own prefix.
EndpointResolution resolve_vat_endpoint(const std::string& identifier,
                                        const std::string& vat_number) {
  // Only a typed identifier is checked for an email. The VAT number fallback is not checked.
  if (!identifier.empty() && looks_like_email(identifier))
    return failure(ENDPOINT_EMAIL_NOT_ALLOWED_ERROR);
  // A typed identifier is normalized like a VAT number, so " lv 4000 " becomes "LV4000".
  std::string value = normalize_endpoint_vat_number(identifier.empty() ? vat_number : identifier);
  sv scheme = vat_scheme_of(value);
  // The scheme comes from the number's own prefix, not from the stored choice. A client stored
  // with 9939 but carrying "DE123" resolves to 9930.
  if (scheme.empty()) return failure(kPrefixError);
  // The source records whether the address was typed ("manual") or taken from the VAT number.
  return success(std::move(value), scheme, identifier.empty() ? "vat_number" : "manual");
}

}  // namespace

// These are spans over the internal arrays. constinit makes them constant-initialized, so other
// static initializers can read them safely.
constinit const std::span<const std::string_view> AUTO_ENDPOINT_SCHEME_VALUES{kAutoValues};
constinit const std::span<const EasScheme> PEPPOL_EAS_SCHEMES{kEasSchemes};
constinit const std::span<const VatPrefixScheme> VAT_PREFIX_TO_EAS{kVatPrefixes};

// The lower_bound relies on the ascending order asserted above. For "0001" it lands on "0002", the
// codes differ, and the result is "".
std::string_view peppol_eas_scheme_name(std::string_view code) {
  auto it = std::lower_bound(std::begin(kEasSchemes), std::end(kEasSchemes), code,
                             [](const EasScheme& s, sv c) { return s.code < c; });
  return it != std::end(kEasSchemes) && it->code == code ? it->name : sv{};
}

// Every table entry has a non-empty name, so a non-empty name means exactly that the code is
// listed.
bool is_peppol_eas_scheme(std::string_view code) { return !peppol_eas_scheme_name(code).empty(); }

// A code counts as a VAT scheme if any prefix maps to it. For example, 9933 counts through both EL
// and GR.
bool is_vat_eas_scheme(std::string_view code) {
  return !code.empty() && std::any_of(std::begin(kVatPrefixes), std::end(kVatPrefixes),
                                      [&](const VatPrefixScheme& e) { return e.eas == code; });
}

// Only ASCII spaces are removed after trimming and ASCII upper-casing: " lv 40003 " becomes
// "LV40003".
std::string normalize_endpoint_vat_number(std::string_view vat_number) {
  std::string out;
  for (char c : support::to_upper_ascii(support::trim(vat_number)))
    if (c != ' ') out.push_back(c);
  return out;
}

// Case folding is used only for the comparison. A non-automatic scheme comes back trimmed but in
// its original case, so " 9939 " becomes "9939" and " AUTO " becomes "".
std::string normalize_endpoint_scheme(std::string_view scheme) {
  std::string trimmed = support::trim(scheme);
  std::string folded = support::casefold(trimmed);
  for (sv automatic : kAutoValues)
    if (folded == automatic) return "";
  return trimmed;
}

EndpointResolution resolve_endpoint_identifier(const EndpointParty& party, EndpointRole role) {
  const std::string identifier = support::trim(party.endpoint_id);
  const std::string scheme = normalize_endpoint_scheme(party.endpoint_scheme);
  const std::string registration = support::trim(party.registration_number);
  const std::string vat_number = normalize_endpoint_vat_number(party.vat_number);
  // The role only decides which party the fallback error message names.
  const sv role_error = role == EndpointRole::supplier ? kSupplierError : kBuyerError;

  // An explicit VAT-prefix choice always resolves through the VAT number or the typed identifier.
  if (scheme == ENDPOINT_SCHEME_VAT_PREFIX) return resolve_vat_endpoint(identifier, vat_number);

  if (!scheme.empty()) {
    // A stored VAT scheme means "a VAT number", whichever country's it is.
    if (is_vat_eas_scheme(scheme) && (!identifier.empty() || !vat_number.empty()))
      return resolve_vat_endpoint(identifier, vat_number);
    if (!identifier.empty()) {
      // A typed identifier is accepted only under a scheme listed in the EAS table.
      if (!is_peppol_eas_scheme(scheme)) return failure(kInvalidSchemeError);
      // Among the non-VAT schemes, only 0218 refuses an email as the identifier. Other listed
      // schemes take the typed text as it is.
      if (scheme == LATVIAN_REGISTRATION_EAS && looks_like_email(identifier))
        return failure(ENDPOINT_EMAIL_NOT_ALLOWED_ERROR);
      return success(identifier, scheme, "manual");
    }
    // When 0218 is chosen without a typed identifier, the party's registration number becomes the
    // address.
    if (scheme == LATVIAN_REGISTRATION_EAS && !registration.empty())
      return success(registration, LATVIAN_REGISTRATION_EAS, "registration_number");
    return failure(role_error);
  }

  // In automatic mode, a typed identifier with no scheme is refused rather than guessed.
  if (!identifier.empty()) return failure(kSchemeMissingError);
  // The company has an empty client_type, so a Latvian company counts as a legal person here. Only
  // Latvian legal persons with a registration number get 0218.
  const bool latvian_legal_party = core::normalize_country_code(party.country_code) == "LV" &&
                                   party.client_type != "natural_person";
  if (latvian_legal_party && !registration.empty())
    return success(registration, LATVIAN_REGISTRATION_EAS, "registration_number");
  // Otherwise the VAT prefix decides. An Estonian "EE123" gives 9931, a Latvian private person's
  // "LV123" gives 9939, and "ES123" fails.
  if (sv vat_scheme = vat_scheme_of(vat_number); !vat_scheme.empty())
    return success(vat_number, vat_scheme, "vat_number");
  return failure(role_error);
}

// Any VAT scheme shows as the VAT-prefix choice: "9939" and "9930" both become "vat_prefix",
// "0218" stays "0218", and "auto" becomes "".
std::string endpoint_form_scheme_value(std::string_view stored_scheme) {
  std::string scheme = normalize_endpoint_scheme(stored_scheme);
  if (is_vat_eas_scheme(scheme)) return std::string(ENDPOINT_SCHEME_VAT_PREFIX);
  return scheme;
}

}  // namespace tarvelo::invoices
