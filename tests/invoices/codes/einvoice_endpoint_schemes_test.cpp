/*
 * Checks how resolve_endpoint_identifier chooses a buyer's or supplier's e-invoice endpoint
 * identifier and its Peppol EAS scheme. It works from the party's typed identifier, chosen scheme,
 * registration number, VAT number, country and type. A table of cases fixes the expected
 * identifier, scheme, source and error text for each case. Further tests cover the e-mail shape
 * check, the scheme value shown on a form, the sizes and consistency of the scheme tables, and
 * building a party from client and company records.
 */
#include "invoices/codes/einvoice_endpoint_schemes.h"

#include <gtest/gtest.h>

#include <set>

namespace tarvelo::invoices {
namespace {

// Expected error for the buyer role when no identifier can be derived. Examples are a natural
// person without a VAT number, a 0088 scheme with nothing typed, and automatic mode with an
// unlisted VAT prefix.
constexpr const char* kBuyerError =
    "Pircēja e-rēķina identifikatoru nevar noteikt automātiski. Pārbaudi klienta "
    "reģistrācijas/PVN numuru vai izvēlies identifikatora tipu.";
// The supplier-role counterpart, expected for a company with no numbers and for 0218 with neither
// a typed identifier nor a registration number.
constexpr const char* kSupplierError =
    "Pārdevēja e-rēķina identifikatoru nevar noteikt automātiski. Pārbaudi uzņēmuma "
    "reģistrācijas/PVN numuru vai izvēlies identifikatora tipu.";
// Expected only when vat_prefix is chosen explicitly and the VAT number's prefix has no table
// entry, as for the Spanish number. In automatic mode the same number gives kBuyerError instead.
constexpr const char* kPrefixError =
    "PVN numuram nav atpazīts valsts prefikss e-rēķina identifikatora tipa noteikšanai.";
// Must match ENDPOINT_EMAIL_NOT_ALLOWED_ERROR, as checked at the end of the first test.
constexpr const char* kEmailError =
    "E-pastu nedrīkst izmantot kā PVN numura vai reģistrācijas numura e-rēķina identifikatoru.";
// Expected for a scheme code that is not in the EAS list, such as 1234.
constexpr const char* kInvalidScheme = "Izvēlies derīgu e-rēķina identifikatora tipu.";
// Expected when an identifier is typed but the scheme is left automatic, so the typed text is not
// used.
constexpr const char* kSchemeMissing =
    "Norādot e-rēķina identifikatoru, izvēlies arī identifikatora tipu.";

// One table row: a label for the failure trace, the input party and role, and the four expected
// result fields. An empty text means that field should come back empty.
struct Case {
  const char* what;
  EndpointParty party;
  EndpointRole role;
  // Expected: id, scheme, source, error.
  const char* endpoint_id;
  const char* scheme_id;
  const char* source;
  const char* error;
};

// Scheme text is trimmed and read without regard to case, so " AUTO " and "Automatic" both mean
// automatic. VAT numbers lose their blanks and are upper-cased, so " de 123 456 789 " becomes
// DE123456789 under 9930. Greek numbers resolve to 9933 with either the EL or the GR prefix. A
// stored 9939 behaves like vat_prefix and follows the number's own country, so a DE number gives
// 9930. A typed identifier under a fixed scheme is trimmed, keeps its letter case (0088) and
// reports source "manual".
TEST(EndpointSchemes, ResolvesEachKindOfParty) {
  using R = EndpointRole;
  // party fields: endpoint_id, endpoint_scheme, registration_number, vat_number, country, type
  const Case cases[] = {
      {"Latvian legal client, automatic",
       {"", "", "40003000000", "LV40003000000", "LV", "legal_entity"},
       R::buyer,
       "40003000000",
       "0218",
       "registration_number",
       ""},
      {"Latvian natural person with a VAT number",
       {"", "", "010101-12345", "LV01010112345", "lv", "natural_person"},
       R::buyer,
       "LV01010112345",
       "9939",
       "vat_number",
       ""},
      {"Latvian natural person without a VAT number",
       {"", "", "010101-12345", "", "LV", "natural_person"},
       R::buyer,
       "",
       "",
       "",
       kBuyerError},
      {"company, automatic",
       {"", "", "40003000000", "", "LV", ""},
       R::supplier,
       "40003000000",
       "0218",
       "registration_number",
       ""},
      {"company with nothing", {"", "", "", "", "LV", ""}, R::supplier, "", "", "", kSupplierError},
      {"German number in lower case with blanks",
       {"", "", "", " de 123 456 789 ", "DE", ""},
       R::buyer,
       "DE123456789",
       "9930",
       "vat_number",
       ""},
      {"Greek EL",
       {"", "vat_prefix", "", "EL123456789", "GR", ""},
       R::buyer,
       "EL123456789",
       "9933",
       "vat_number",
       ""},
      {"Greek GR",
       {"", "", "", "GR123456789", "GR", ""},
       R::buyer,
       "GR123456789",
       "9933",
       "vat_number",
       ""},
      {"Spanish, automatic",
       {"", "", "", "ESX1234567X", "ES", ""},
       R::buyer,
       "",
       "",
       "",
       kBuyerError},
      {"Spanish, vat_prefix",
       {"", "vat_prefix", "", "ESX1234567X", "ES", ""},
       R::buyer,
       "",
       "",
       "",
       kPrefixError},
      {"AUTO is automatic",
       {"", " AUTO ", "40003000000", "", "LV", ""},
       R::buyer,
       "40003000000",
       "0218",
       "registration_number",
       ""},
      {"Automatic with a typed identifier",
       {"40003000000", "Automatic", "", "", "LV", ""},
       R::buyer,
       "",
       "",
       "",
       kSchemeMissing},
      {"0218 with an e-mail",
       {"rekini@firma.lv", "0218", "", "", "LV", ""},
       R::buyer,
       "",
       "",
       "",
       kEmailError},
      {"vat_prefix with an e-mail",
       {" rekini@firma.lv ", "vat_prefix", "", "LV1", "LV", ""},
       R::buyer,
       "",
       "",
       "",
       kEmailError},
      {"stored 9939 with an e-mail",
       {"a@b.lv", "9939", "", "", "LV", ""},
       R::buyer,
       "",
       "",
       "",
       kEmailError},
      {"0218 with a typed number",
       {" 40003000001 ", "0218", "40003000000", "", "LV", ""},
       R::buyer,
       "40003000001",
       "0218",
       "manual",
       ""},
      {"0218 from the registration number",
       {"", "0218", "40003000000", "", "EE", ""},
       R::buyer,
       "40003000000",
       "0218",
       "registration_number",
       ""},
      {"0218 with neither",
       {"", "0218", "", "", "LV", ""},
       R::supplier,
       "",
       "",
       "",
       kSupplierError},
      {"0088 as typed",
       {" 4750000000001Ab ", "0088", "", "", "LV", ""},
       R::buyer,
       "4750000000001Ab",
       "0088",
       "manual",
       ""},
      {"0088 without identifier",
       {"", "0088", "40003000000", "", "LV", ""},
       R::buyer,
       "",
       "",
       "",
       kBuyerError},
      {"unknown scheme", {"123", "1234", "", "", "LV", ""}, R::buyer, "", "", "", kInvalidScheme},
      {"stored 9939 follows a German number",
       {"", "9939", "", "DE123456789", "DE", ""},
       R::buyer,
       "DE123456789",
       "9930",
       "vat_number",
       ""},
      {"stored 9939 with a typed number",
       {"lv 4000 3000 000", "9939", "", "", "LV", ""},
       R::buyer,
       "LV40003000000",
       "9939",
       "manual",
       ""},
      {"stored 9939 with nothing",
       {"", "9939", "", "", "LV", ""},
       R::buyer,
       "",
       "",
       "",
       kBuyerError},
      {"an e-mail is only refused as a VAT or registration number",
       {"a@b.lv", "0088", "", "", "LV", ""},
       R::buyer,
       "a@b.lv",
       "0088",
       "manual",
       ""},
  };
  for (const Case& c : cases) {
    // Labels any failure with the case's description, since all rows share one loop.
    SCOPED_TRACE(c.what);
    EndpointResolution got = resolve_endpoint_identifier(c.party, c.role);
    EXPECT_EQ(got.endpoint_id, c.endpoint_id);
    EXPECT_EQ(got.scheme_id, c.scheme_id);
    EXPECT_EQ(got.source, c.source);
    EXPECT_EQ(got.error, c.error);
    // is_valid must be true exactly when the error text is empty.
    EXPECT_EQ(got.is_valid(), std::string(c.error).empty());
    // scheme_label must always be the name of scheme_id, including the empty scheme of a failed
    // case.
    EXPECT_EQ(got.scheme_label, peppol_eas_scheme_name(c.scheme_id));
  }
  EXPECT_EQ(std::string(ENDPOINT_EMAIL_NOT_ALLOWED_ERROR), kEmailError);
}

// An e-mail here is one "@" with a non-empty local part and no blanks. The domain must contain a
// dot that is neither its first nor its last character. So "a@.b.c" counts, while "a@.c", "a@b."
// and "a@b" do not.
TEST(EndpointSchemes, EmailTestNeedsOneAtAndADottedDomain) {
  // Only an e-mail-like identifier is refused under 0218; anything else is kept as typed.
  for (const char* text : {"a@b.c", "x.y@firma.lv", "a@.b.c", "a@b..c"}) {
    EndpointParty party{text, "0218", "", "", "LV", ""};
    EXPECT_EQ(resolve_endpoint_identifier(party).error, kEmailError) << text;
  }
  // Each of these breaks one part of that shape, so under 0218 it is kept as typed with no error.
  for (const char* text : {"a@b", "@b.c", "a@b.", "a@@b.c", "a b@c.d", "a@b@c.d", "a@.c"}) {
    EndpointParty party{text, "0218", "", "", "LV", ""};
    EXPECT_EQ(resolve_endpoint_identifier(party).error, "") << text;
  }
}

// Schemes reached through a VAT prefix (9939, 9930) show as vat_prefix on the form. Automatic
// spellings in any case or with blanks show as empty. Any other code is shown unchanged.
TEST(EndpointSchemes, FormSchemeValues) {
  EXPECT_EQ(endpoint_form_scheme_value("9939"), "vat_prefix");
  EXPECT_EQ(endpoint_form_scheme_value("9930"), "vat_prefix");
  EXPECT_EQ(endpoint_form_scheme_value("auto"), "");
  EXPECT_EQ(endpoint_form_scheme_value(" AUTOMATIC "), "");
  EXPECT_EQ(endpoint_form_scheme_value("0218"), "0218");
  EXPECT_EQ(endpoint_form_scheme_value("9910"), "9910");  // Hungary has no VAT prefix entry
  EXPECT_EQ(endpoint_form_scheme_value(" vat_prefix "), "vat_prefix");
}

// The two table sizes are pinned, so changing either table means updating these counts.
TEST(EndpointSchemes, Tables) {
  EXPECT_EQ(PEPPOL_EAS_SCHEMES.size(), 94u);
  EXPECT_EQ(VAT_PREFIX_TO_EAS.size(), 35u);
  std::set<std::string_view> vat_schemes;
  for (const auto& entry : VAT_PREFIX_TO_EAS) {
    vat_schemes.insert(entry.eas);
    // Every scheme reached from a VAT prefix must itself be a listed EAS scheme.
    EXPECT_TRUE(is_peppol_eas_scheme(entry.eas)) << entry.eas;
  }
  // Thirty-five prefix entries over 34 distinct schemes means exactly one scheme is reached from
  // two prefixes. This fits EL and GR both giving 9933 above.
  EXPECT_EQ(vat_schemes.size(), 34u);
  EXPECT_EQ(peppol_eas_scheme_name("0218"), "Unified registration number (Latvia)");
  EXPECT_EQ(peppol_eas_scheme_name("9939"), "Latvia VAT number");
  EXPECT_EQ(peppol_eas_scheme_name("0088"), "EAN Location Code");
  EXPECT_EQ(peppol_eas_scheme_name("9910"), "Hungary VAT number");
  EXPECT_EQ(peppol_eas_scheme_name("9953"), "Holy See / Vatican VAT number");
  EXPECT_FALSE(is_peppol_eas_scheme("1234"));
  // 9910 is a valid EAS scheme, but no VAT prefix maps to it, so it does not count as a VAT
  // scheme.
  EXPECT_FALSE(is_vat_eas_scheme("9910"));
}

// Carries the member names endpoint_party_of reads from a client. The extra name member shows that
// other members are allowed.
struct ClientRecord {  // the members a client model carries
  std::string endpoint_id, endpoint_scheme, registration_number, vat_number, country_code,
      client_type, name;
};
// Has no client_type member, so endpoint_party_of must also build a party without one.
struct CompanyRecord {  // no client type
  std::string endpoint_id, endpoint_scheme, registration_number, vat_number, country_code;
};

// The client, with type natural_person and a VAT number, resolves to 9939 as in the table. The
// company, as supplier, falls back to its registration number under 0218.
TEST(EndpointSchemes, PartiesFromRecords) {
  ClientRecord client{"", "", "40003000000", "LV40003000000", "LV", "natural_person", "Jānis"};
  EXPECT_EQ(resolve_endpoint_identifier(endpoint_party_of(client)).scheme_id, "9939");
  CompanyRecord company{"", "", "40003000000", "", "LV"};
  EXPECT_EQ(
      resolve_endpoint_identifier(endpoint_party_of(company), EndpointRole::supplier).scheme_id,
      "0218");
}

}  // namespace
}  // namespace tarvelo::invoices
