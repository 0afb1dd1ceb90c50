// IBANs: the check digits of ISO 13616 (mod 97), the stored form without
// blanks and the display in groups of four.
#include "companies/iban.h"

#include <gtest/gtest.h>

namespace tarvelo::companies {
namespace {

TEST(Iban, CheckDigitsDecideOnTheStoredForm) {
  const std::pair<const char*, bool> cases[] = {
      {"LV44HABA0551000000001", true},
      {"LV80BANK0000435195001", true},
      {"DE89370400440532013000", true},
      {"GB82WEST12345698765432", true},
      {"LV45HABA0551000000001", false},  // one check digit off
      {"LV44HABA0551000000010", false},  // two digits swapped
      {"LV44HABA05510000000-1", false},  // not a letter or digit
      {"4V44HABA0551000000001", false},  // no country letters
      {"LV44", false},
      {"", false},
  };
  for (const auto& [iban, valid] : cases) EXPECT_EQ(is_valid_iban(iban), valid) << iban;
}

TEST(Iban, TypedBlanksAndSmallLettersAreNormalisedAndShownInFours) {
  EXPECT_EQ(normalize_iban(" lv44 haba\t0551 0000 0000 1 "), "LV44HABA0551000000001");
  EXPECT_EQ(normalize_iban("LV44\xC2\xA0HABA"), "LV44HABA");
  EXPECT_FALSE(iban_error("lv44 haba 0551 0000 0000 1"));
  EXPECT_EQ(iban_error("LV80 HABA 0551 0000 0000 1"), std::string(IBAN_ERROR));
  EXPECT_EQ(format_iban("LV44HABA0551000000001"), "LV44 HABA 0551 0000 0000 1");
  EXPECT_EQ(format_iban("LV44 HABA0551 00000 0001"), "LV44 HABA 0551 0000 0000 1");
  EXPECT_EQ(format_iban(""), "");
}

}  // namespace
}  // namespace tarvelo::companies
