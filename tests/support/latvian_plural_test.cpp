// Number agreement of Latvian counts.
#include "support/latvian_plural.h"

#include <gtest/gtest.h>

namespace tarvelo::support {
namespace {

// Singular only for counts ending in 1 but not in 11: 21, 31 and 101 take it, while 11, 111 and
// 1011 do not; -1 and -11 follow the same pattern, and 0 is plural.
TEST(LatvianPlural, CountsEndingInOneButNotElevenTakeTheSingular) {
  const struct {
    std::int64_t count;
    const char* text;
  } cases[] = {{0, "0 dienas"},   {1, "1 diena"},     {2, "2 dienas"},     {9, "9 dienas"},
               {11, "11 dienas"}, {12, "12 dienas"},  {19, "19 dienas"},   {21, "21 diena"},
               {31, "31 diena"},  {101, "101 diena"}, {111, "111 dienas"}, {1011, "1011 dienas"},
               {-1, "-1 diena"},  {-11, "-11 dienas"}};
  for (const auto& c : cases)
    EXPECT_EQ(latvian_count(c.count, "diena", "dienas"), c.text) << c.count;
  // latvian_noun returns only the chosen form, without the number.
  EXPECT_EQ(latvian_noun(21, "dokuments", "dokumenti"), "dokuments");
  EXPECT_EQ(latvian_noun(15, "dokuments", "dokumenti"), "dokumenti");
}

}  // namespace
}  // namespace tarvelo::support
