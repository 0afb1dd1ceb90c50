/*
 * Tests the VAT number helpers: normalisation of typed numbers and country codes, EU membership
 * and the VAT prefix of each country, splitting a number into prefix and rest, comparing VIES
 * identities, and the format check. The format check builds on the same normalisation and returns
 * a message that is empty when the number is well formed; ok must agree with that message.
 */
#include "clients/vat_number.h"

#include <gtest/gtest.h>

#include "clients/vat_countries.h"

namespace tarvelo::clients {
namespace {

// Blanks of every kind, including tabs, newlines and the UTF-8 no-break space, are dropped along
// with dots and hyphens, and letters are upper-cased.
TEST(VatNumber, NormalisationDropsBlanksDotsAndHyphensAndUpperCases) {
  EXPECT_EQ(normalize_vat_number(" de 123.456-789 "), "DE123456789");
  EXPECT_EQ(normalize_vat_number("lv\t4000\n3000\xc2\xa0"
                                 "000"),
            "LV40003000000");                                        // NBSP
  // Only blanks, dots and hyphens are removed; other punctuation stays for the format check to
  // reject.
  EXPECT_EQ(normalize_vat_number("atu-1234_5678"), "ATU1234_5678");  // underscore stays
  EXPECT_EQ(normalize_vat_number(""), "");
  EXPECT_EQ(normalize_country_code(" lv "), "LV");
}

TEST(VatNumber, CountriesAndPrefixes) {
  // The set holds 27 country codes and uses GR for Greece; EL is only a VAT prefix, so it is not a
  // country.
  EXPECT_EQ(EU_COUNTRIES.size(), 27u);
  EXPECT_TRUE(is_eu_country(" lv"));
  EXPECT_TRUE(is_eu_country("GR"));
  EXPECT_FALSE(is_eu_country("EL"));
  EXPECT_FALSE(is_eu_country("GB"));
  EXPECT_FALSE(is_eu_country(""));
  // Greece is the one country here whose prefix differs from its code.
  EXPECT_EQ(vat_prefix_for_country("gr"), "EL");
  EXPECT_EQ(vat_prefix_for_country("DE"), "DE");
}

// Two leading letters become the prefix; otherwise the fallback country is normalised and used, as
// with a too-short "D".
TEST(VatNumber, SplitTakesTwoLeadingLettersElseTheFallbackCountry) {
  EXPECT_EQ(split_vat_number("de 123456789", "LV").prefix, "DE");
  EXPECT_EQ(split_vat_number("de 123456789", "LV").rest, "123456789");
  VatNumberParts bare = split_vat_number("40003000000", " lv");
  EXPECT_EQ(bare.prefix, "LV");
  EXPECT_EQ(bare.rest, "40003000000");
  EXPECT_EQ(split_vat_number("D", "EE").prefix, "EE");
  EXPECT_EQ(split_vat_number("D", "EE").rest, "D");
}

// The country code stays GR while the number keeps its EL prefix; identities compare GR and EL as
// the same country but need equal numbers.
TEST(VatNumber, IdentityTreatsGreeceAndItsPrefixAlike) {
  EXPECT_EQ(normalized_vies_identity(" gr ", "el 123.456.789"),
            (ViesIdentity{"GR", "EL123456789"}));
  EXPECT_TRUE(same_vies_identity({"GR", "EL123456789"}, {"EL", "EL123456789"}));
  EXPECT_FALSE(same_vies_identity({"GR", "EL123456789"}, {"EL", "EL123456780"}));
  EXPECT_FALSE(same_vies_identity({"DE", "DE123456789"}, {"AT", "DE123456789"}));
}

TEST(VatNumber, FormatCheck) {
  struct Case {
    const char* country;
    const char* number;
    const char* message;  // empty: well formed
  };
  // Expected message when a country's pattern does not match.
  const char* format = "PVN numura formāts nav korekts.";
  const Case cases[] = {
      {"DE", "de 123.456-789", ""},
      // A country code whose blanks come off in two rounds still finds its rule.
      {"\r\rES\r\u00a0", "LV", format},
      {"DE", "123456789", format},  // no prefix
      {"AT", "ATU12345678", ""},
      {"AT", "AT12345678", format},  // no U
      {"GR", "EL123456789", ""},
      {"GR", "GR123456789", format},
      {"CY", "CY12345678L", ""},
      {"CZ", "CZ1234567", format},
      {"CZ", "CZ1234567890", ""},
      {"ES", "ESX1234567Z", ""},
      {"ES", "ES12345678", format},
      {"FR", "FRAB123456789", ""},
      {"IE", "IE1234567AB", ""},
      {"LT", "LT123456789", ""},
      {"LT", "LT123456789012", ""},
      {"LT", "LT1234567890", format},
      {"NL", "NL123456789B01", ""},
      {"RO", "RO12", ""},
      {"RO", "RO1", format},
      {"SE", "SE123456789012", ""},
      {"LV", "LV40003000000", ""},
      {"LV", "", "PVN numurs nav norādīts."},
      {"LV", " .- ", "PVN numurs nav norādīts."},
      {"LV", "LV4000300000Ā", format},
      {"LV", "LV4000_3000000", format},
      // A country without a pattern still needs its prefix.
      {"NO", "NO123456789", ""},
      {"NO", "SE123456789", "PVN numuram jāsākas ar valsts kodu."},
  };
  // Each case must give the exact message, and ok must be true only when the message is empty.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.country) + " " + c.number);
    VatFormatCheck check = validate_vat_number_format(c.country, c.number);
    EXPECT_EQ(check.message, c.message);
    EXPECT_EQ(check.ok, std::string(c.message).empty());
  }
}

}  // namespace
}  // namespace tarvelo::clients
