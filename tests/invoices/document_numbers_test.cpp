// Document number texts: parsing, composing, credit bases.
#include "invoices/document_numbers.h"

#include <gtest/gtest.h>

namespace tarvelo::invoices {
namespace {

// A number parses only as a prefix without hyphens, one hyphen, a six-digit date code, a slash and
// a digit count. Leading zeros are allowed, so 007 gives 7. Each bad text breaks one rule; the
// last has too many digits for the number.
TEST(DocumentNumbers, ParsesOnlyWholeFinalAndAdvanceNumbers) {
  auto parsed = parse_document_number("REK-250131/12");
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->date_code, "250131");
  EXPECT_EQ(parsed->number, 12);
  EXPECT_EQ(parse_document_number("PRO-250131/007")->number, 7);
  for (const char* bad :
       {"RE-K-250131/1", "REK-2501311/1", "KRE-250131/3-1", "-250131/1", "REK-25013a/1",
        "REK-250131/", "REK-250131/1x", "REK250131/1", "", "REK-250131/99999999999999999999"})
    EXPECT_FALSE(parse_document_number(bad)) << bad;
  // An absent number parses to nothing.
  EXPECT_FALSE(parse_document_number(std::nullopt));
}

// After "KRE-", everything up to the last hyphen is the base and the digits after it are the
// number. So "KRE-A-B-2" has base "A-B" and number 2. An empty base or number, a non-digit number
// or another prefix fails.
TEST(DocumentNumbers, CreditNumbersSplitAtTheLastHyphen) {
  auto parsed = parse_credit_note_number("KRE-250131/3-12");
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->base, "250131/3");
  EXPECT_EQ(parsed->number, 12);
  EXPECT_EQ(parse_credit_note_number("KRE-A-B-2")->base, "A-B");
  for (const char* bad : {"KRE--1", "KRE-250131/3", "KRE-250131/3-", "KRE-1-2a", "REK-1-2"})
    EXPECT_FALSE(parse_credit_note_number(bad)) << bad;
}

// The date code is a two-digit year followed by a zero-padded month and day: 2009-03-05 gives
// 090305. credit_note_base drops the "REK-" prefix and leaves text without a hyphen unchanged.
TEST(DocumentNumbers, Compose) {
  using namespace std::chrono;
  EXPECT_EQ(compose_document_number("REK", year(2025) / January / 31, 3), "REK-250131/3");
  EXPECT_EQ(compose_document_number("PRO", year(2009) / March / 5, 12), "PRO-090305/12");
  EXPECT_EQ(credit_note_base("REK-250131/3"), "250131/3");
  EXPECT_EQ(credit_note_base("INV001"), "INV001");
  EXPECT_EQ(compose_credit_note_number("INV001", 1), "KRE-INV001-1");
}

}  // namespace
}  // namespace tarvelo::invoices
