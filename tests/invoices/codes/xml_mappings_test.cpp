/*
 * Checks two lookups. get_unit_code returns either an XML unit code with an empty message, or an
 * empty code with a message quoting the text exactly as typed. get_vat_category accepts lines of
 * different shapes, one with the rate as text and one with a Decimal rate, and reads the same
 * member names from both.
 */
#include "invoices/codes/xml_mappings.h"

#include <gtest/gtest.h>

namespace tarvelo::invoices {
namespace {

TEST(XmlMappings, UnitCodeOrTheMessageNamingTheUnit) {
  EXPECT_EQ(get_unit_code("pcs").unit_code, "H87");
  EXPECT_EQ(get_unit_code("pcs").message, "");
  // The message quotes the text untrimmed, leading blank and all.
  UnitCodeLookup missing = get_unit_code(" kompl.");
  EXPECT_EQ(missing.unit_code, "");
  EXPECT_EQ(missing.message,
            "Mērvienībai ' kompl.' nav atrasts derīgs Peppol unitCode. Izvēlies derīgu mērvienību "
            "no saraksta.");
  // Empty text is also a failure and gets a message.
  EXPECT_NE(get_unit_code("").message, "");
}

struct DraftLine {  // a line still being validated: the rate as typed
  std::string vat_rate, vat_category, vat_reference, vat_reference_custom;
};
struct StoredLine {
  support::Decimal vat_rate;
  std::string vat_category, vat_reference, vat_reference_custom;
};

// Both line shapes give the same categories as resolve_xml_vat_category: an export reference gives
// G, and a zero rate under standard gives Z.
TEST(XmlMappings, VatCategoryOfAnyLineShape) {
  EXPECT_EQ(get_vat_category(DraftLine{"21", "standard", "export", ""}), "G");
  EXPECT_EQ(get_vat_category(DraftLine{"21", "standard", "", ""}), "S");
  EXPECT_EQ(get_vat_category(StoredLine{support::Decimal::parse("0.00"), "standard", "", ""}), "Z");
  EXPECT_EQ(get_vat_category(StoredLine{support::Decimal::parse("21"), "reverse_charge", "", ""}),
            "AE");
}

}  // namespace
}  // namespace tarvelo::invoices
