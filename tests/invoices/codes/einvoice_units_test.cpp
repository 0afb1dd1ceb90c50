/*
 * Checks the e-invoice unit table. normalize_unit maps a typed spelling to a unit with a display
 * code and an XML code. unit_display_name picks the text shown for a stored unit and code, and
 * get_unit_choices builds select lists in three label styles. The set of valid XML unit codes is
 * checked for size and exact matching.
 */
#include "invoices/codes/einvoice_units.h"

#include <gtest/gtest.h>

#include <set>

namespace tarvelo::invoices {
namespace {

// Matching ignores letter case, including non-ASCII upper case as in MĒNESIS, and outer blanks
// such as tabs and no-break spaces. Singular and plural forms, the XML codes themselves, and m² or
// m³ as m2 or m3 are also accepted.
TEST(EinvoiceUnits, TypedSpellingsResolveToTheStoredCodes) {
  struct Case {
    const char* typed;
    const char* display_code;
    const char* xml_code;
  };
  const Case cases[] = {
      {"pcs", "gab.", "H87"},
      {"H87", "gab.", "H87"},
      {"GAB.", "gab.", "H87"},
      {"gadi", "gadi", "ANN"},
      {"gads", "gadi", "ANN"},
      {"Years", "gadi", "ANN"},
      {"kw h", "kWh", "KWH"},
      {"  KWH \t", "kWh", "KWH"},
      {"kgm", "kg", "KGM"},
      {"m²", "m2", "MTK"},
      {"m³", "m3", "MTQ"},
      {"MON", "mēn.", "MON"},
      {"MĒNESIS", "mēn.", "MON"},
      {"Kvadrātmetri", "m2", "MTK"},
      {"ROLL", "rul.", "XRO"},
      {"\xC2\xA0h\xC2\xA0", "h", "HUR"},  // no-break spaces around count as blanks
  };
  for (const Case& c : cases) {
    const EinvoiceUnit* unit = normalize_unit(c.typed);
    // ASSERT ends the case before a null unit would be dereferenced below.
    ASSERT_NE(unit, nullptr) << c.typed;
    EXPECT_EQ(unit->display_code, c.display_code) << c.typed;
    EXPECT_EQ(unit->xml_unit_code, c.xml_code) << c.typed;
  }
}

// Inner blanks are not collapsed: "kw h" matches, but "kw  h" and "kw\th" do not. A trailing dot
// is not dropped either, so "pcs." fails although "pcs" matches.
TEST(EinvoiceUnits, UnknownSpellingsResolveToNothing) {
  for (const char* typed : {"", "   ", "kompl.", "kw  h", "kw\th", "pcs.", "H 87"})
    EXPECT_EQ(normalize_unit(typed), nullptr) << typed;
}

// Sixteen units and 16 distinct XML codes means no two units share a code.
TEST(EinvoiceUnits, IndexHoldsEverySpellingOnceAndTheCodeSet) {
  EXPECT_EQ(EINVOICE_UNITS.size(), 16u);
  EXPECT_EQ(unit_by_alias().size(), 96u);
  std::set<std::string_view> codes(VALID_XML_UNIT_CODES.begin(), VALID_XML_UNIT_CODES.end());
  EXPECT_EQ(codes.size(), 16u);
  EXPECT_TRUE(is_valid_xml_unit_code("XRO"));
  // XML codes must match exactly; C62 is simply not among the codes.
  EXPECT_FALSE(is_valid_xml_unit_code("h87"));  // XML codes are exact
  EXPECT_FALSE(is_valid_xml_unit_code("C62"));
}

// Non-empty unit text is shown trimmed unless it is exactly an XML code, in which case that unit's
// display code is shown. "DAY" gives "d.", while "day" is kept as typed. Empty unit text falls
// back to the stored code's display code, or to empty text when the code names no unit.
TEST(EinvoiceUnits, DisplayNameIsTheUnitTextUnlessOnlyACodeIsStored) {
  struct Case {
    const char* unit;
    const char* unit_code;
    const char* shown;
  };
  const Case cases[] = {
      {"gab.", "H87", "gab."},
      {" dienas ", "DAY", "dienas"},      // the typed name is kept, plural and all
      {"komplekts", "H87", "komplekts"},  // an unknown name wins over the code
      {"H87", "", "gab."},                // a code in the unit field reads as its name
      {"day", "", "day"},                 // a name, not a code: kept as typed
      {"DAY", "", "d."},
      {"", "DAY", "d."},
      {"", "E48", ""},  // neither names a unit
      {"", "", ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(unit_display_name(c.unit, c.unit_code), c.shown) << c.unit << "/" << c.unit_code;
}

// In the "code" style each choice uses the display code as both value and label. The "name" style
// labels by name, and the default joins code and name with a dash. Any other style falls back to
// the default. All styles keep the table's order, from gab. first to rul. last.
TEST(EinvoiceUnits, ChoicesInEachLabelStyle) {
  auto by_code = get_unit_choices("code");
  ASSERT_EQ(by_code.size(), 16u);
  EXPECT_EQ(by_code.front(), (std::pair<std::string, std::string>{"gab.", "gab."}));
  EXPECT_EQ(by_code.back(), (std::pair<std::string, std::string>{"rul.", "rul."}));

  auto by_name = get_unit_choices("name");
  EXPECT_EQ(by_name.front(), (std::pair<std::string, std::string>{"gab.", "gabals"}));
  EXPECT_EQ(by_name[12], (std::pair<std::string, std::string>{"gadi", "gads"}));

  auto combined = get_unit_choices();
  EXPECT_EQ(combined.front().second, "gab. \u2014 gabals");
  EXPECT_EQ(get_unit_choices("anything else"), combined);
}

}  // namespace
}  // namespace tarvelo::invoices
