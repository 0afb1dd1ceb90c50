/*
 * Checks the VAT exemption reasons, called references. The tests cover lookup by alias and
 * normalising a stored reference plus custom text into key, XML category, reason, custom text and
 * flag, along with the matching form values. They also cover choosing a line's XML VAT category
 * from rate, category option and reference, which categories require or forbid a reason, and
 * decimal_rate's reading of rate text.
 */
#include "invoices/codes/einvoice_vat_references.h"

#include <gtest/gtest.h>

namespace tarvelo::invoices {
namespace {

// The reason text eu_supply normalises to, with Latvian letters. The alias case below shows the
// same wording without diacritics also finds eu_supply.
constexpr const char* kEuSupplyReason =
    "Preču piegāde ES teritorijā, Direktīvas 2006/112/EK 138. panta 1. punkts - 0% PVN";

// Spellings that differ in letter case, outer blanks, no-break spaces or separators (blank,
// hyphen, underscore, dot) all find the same entry. A key typed as itself, such as "export", is
// found as well.
TEST(VatReferences, AliasesInAnySpellingFindTheirReference) {
  struct Case {
    const char* typed;
    const char* key;
  };
  const Case cases[] = {
      {"vatex eu ic", "eu_supply"},
      {"VATEX-EU-IC", "eu_supply"},
      {"Intra community supply", "eu_supply"},
      {"INTRA_COMMUNITY.SUPPLY", "eu_supply"},
      {"Precu piegade ES teritorija, Direktivas 2006/112/EK 138. panta 1. punkts - 0% PVN",
       "eu_supply"},
      {"Outside scope/export outside EU", "export"},
      {"  export  ", "export"},
      {"pakalpojumu sniegšana, direktīvas 2006/112/ek 44. pants[1] - pvn nepiemēro", "service_eu"},
      {"Pakalpojumu sniegsana arpus ES, Direktivas 2006/112/EK 44. pants - PVN nepiemero",
       "service_outside_eu"},
      {"services outside the EU", "service_outside_eu"},
      {"Reverse\u00A0charge", "reverse_charge"},
      {"PVN likuma 52.(1).12 - IZGLĪTĪBAS pakalpojumi", "education"},
  };
  for (const Case& c : cases) {
    const VatReference* found = find_vat_reference(c.typed);
    ASSERT_NE(found, nullptr) << c.typed;
    EXPECT_EQ(found->key, c.key) << c.typed;
  }
  // Blank text, the custom marker, unlisted free text and a bare rate wording all find nothing.
  for (const char* typed : {"", "  ", "custom", "Cits pamatojums", "0% PVN"})
    EXPECT_EQ(find_vat_reference(typed), nullptr) << typed;
  EXPECT_EQ(vat_references_by_alias().size(), 26u);
}

// A listed reference gives its own key, category and reason, and any custom text beside it is
// dropped. service_eu is the exception: it has no category, and a custom text becomes both its
// reason and its custom text. Without custom text, its reason is its key.
TEST(VatReferences, NormalisedRecordsAndFormValues) {
  struct Case {
    const char* reference;
    const char* custom;
    NormalizedVatReference expected;
    std::pair<std::string, std::string> form;
  };
  // Exactly "custom" marks free text, whose blanks are collapsed; blank free text leaves every
  // field empty. Any other unlisted reference is old free text treated the same way, and a custom
  // text, when given, wins over it.
  const Case cases[] = {
      {"VATEX-EU-IC", "", {"eu_supply", "K", kEuSupplyReason, "", false}, {"eu_supply", ""}},
      // A custom text given with a listed reference is dropped.
      {"eu_supply",
       "mans teksts",
       {"eu_supply", "K", kEuSupplyReason, "", false},
       {"eu_supply", ""}},
      {"service_eu", "", {"service_eu", "", "service_eu", "", false}, {"service_eu", ""}},
      // The services basis of a business outside the EU is a listed basis
      // with its own category and wording.
      {"service_outside_eu",
       "mans teksts",
       {"service_outside_eu", "E",
        "Pakalpojumu sniegšana ārpus ES, Direktīvas 2006/112/EK 44. pants - PVN nepiemēro", "",
        false},
       {"service_outside_eu", ""}},
      {"service_eu",
       " Art. 44 ",
       {"service_eu", "", "Art. 44", "Art. 44", false},
       {"service_eu", ""}},
      {"custom", "   ", {"", "", "", "", false}, {"", ""}},
      {"custom",
       " Mans  \t pamatojums ",
       {"custom", "", "Mans pamatojums", "Mans pamatojums", true},
       {"custom", "Mans pamatojums"}},
      // Letter case matters for the "custom" marker: anything else is old free text.
      {"Custom", "", {"custom", "", "Custom", "Custom", true}, {"custom", "Custom"}},
      {" Vecs   pamatojums ",
       "",
       {"custom", "", "Vecs pamatojums", "Vecs pamatojums", true},
       {"custom", "Vecs pamatojums"}},
      {"Vecs", "Jauns", {"custom", "", "Jauns", "Jauns", true}, {"custom", "Jauns"}},
      {"",
       "  Brīvs   teksts ",
       {"custom", "", "Brīvs teksts", "Brīvs teksts", true},
       {"custom", "Brīvs teksts"}},
      {"", "", {"", "", "", "", false}, {"", ""}},
  };
  for (const Case& c : cases) {
    NormalizedVatReference got = normalize_vat_reference(c.reference, c.custom);
    // Labels failures with the reference and custom pair, since all rows share one loop.
    SCOPED_TRACE(std::string(c.reference) + " / " + c.custom);
    EXPECT_EQ(got.key, c.expected.key);
    EXPECT_EQ(got.xml_category, c.expected.xml_category);
    EXPECT_EQ(got.reason_text, c.expected.reason_text);
    EXPECT_EQ(got.custom_text, c.expected.custom_text);
    EXPECT_EQ(got.is_custom, c.expected.is_custom);
    // The form gets only the key and the custom text; the category and reason are not kept there.
    EXPECT_EQ(normalize_vat_reference_form_values(c.reference, c.custom), c.form);
  }
}

// A reference with its own category decides first: export G, eu_supply K, reverse_charge AE,
// education E, service_outside_eu E. Otherwise the option decides: reverse_charge AE, non_taxable
// O, exempt E, zero Z. Any other option gives Z for a zero or unreadable rate and S otherwise, so
// "0.00" reduced is Z and "12" reduced is S.
TEST(VatReferences, LineCategories) {
  struct Case {
    const char* rate;
    const char* category;
    const char* reference;
    const char* expected;
  };
  const Case cases[] = {
      {"21", "standard", "export", "G"},
      {"21.00", "standard", "VATEX-EU-IC", "K"},
      {"0", "zero", "reverse_charge", "AE"},
      {"9", "reduced", "education", "E"},
      {"21", "reverse_charge", "", "AE"},
      {"21", "non_taxable", "", "O"},
      {"12", "exempt", "", "E"},
      {"0", "standard", "", "Z"},
      {"0.00", "reduced", "", "Z"},
      {"21", "zero", "", "Z"},
      {"12", "reduced", "", "S"},
      {"7,5", "standard", "", "S"},
      {"abc", "standard", "", "Z"},  // an unreadable rate counts as 0
      {"", "standard", "", "Z"},
      // service_eu never decides the category.
      {"0", "zero", "service_eu", "Z"},
      {"21", "standard", "service_eu", "S"},
      {"21", "standard", "custom", "S"},
      // The services basis of a business outside the EU: exempt, with its
      // reason, whatever the line's option says.
      {"0", "zero", "service_outside_eu", "E"},
      {"0", "non_taxable", "service_outside_eu", "E"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(resolve_xml_vat_category(std::string_view(c.rate), c.category, c.reference),
              c.expected)
        << c.rate << " " << c.category << " " << c.reference;
  // The Decimal overload with no reference: a rate of 0.000 under the standard option still gives
  // Z.
  EXPECT_EQ(resolve_xml_vat_category(support::Decimal::parse("0.000"), "standard"), "Z");
  // Although service_eu never sets a category, it does carry a reason text.
  EXPECT_FALSE(normalize_vat_reference("service_eu").reason_text.empty());
}

// E, G, K, O and AE require a reason; S and Z forbid one. The codes are case-sensitive, so "e"
// requires nothing. decimal_rate drops only trailing zeros after the point and reads empty or
// unreadable text as 0.
TEST(VatReferences, ReasonRulesAndRates) {
  for (const char* code : {"E", "G", "K", "O", "AE"}) {
    EXPECT_TRUE(vat_category_requires_reference(code)) << code;
    EXPECT_FALSE(vat_category_forbids_reference(code)) << code;
  }
  for (const char* code : {"S", "Z"}) {
    EXPECT_TRUE(vat_category_forbids_reference(code)) << code;
    EXPECT_FALSE(vat_category_requires_reference(code)) << code;
  }
  EXPECT_FALSE(vat_category_requires_reference("e"));
  EXPECT_EQ(decimal_rate("21.00").to_string(), "21");
  EXPECT_EQ(decimal_rate("12.50").to_string(), "12.5");
  EXPECT_EQ(decimal_rate("x").to_string(), "0");
  EXPECT_EQ(decimal_rate("").to_string(), "0");
  EXPECT_EQ(decimal_rate("100").to_string(), "100");  // only zeros after the point go
}

}  // namespace
}  // namespace tarvelo::invoices
