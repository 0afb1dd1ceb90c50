/*
 * Checks the text helpers on fixed inputs: Unicode case mapping and decomposition, trimming and
 * collapsing that count non-ASCII spaces, ASCII-only variants that leave other bytes alone,
 * splitting and affix tests, a single-pass percent decoder, and character-class checks.
 */
#include "support/text.h"

#include <gtest/gtest.h>

namespace tarvelo::support {
namespace {

TEST(Text, CaseMappingAndNfkd) {
  EXPECT_EQ(casefold("Straße"), "strasse");
  EXPECT_EQ(casefold("RĒĶINS Ģirts"), "rēķins ģirts");
  // Every capital sigma folds to σ, even at the end of the word, so folding does not pick the
  // final form.
  EXPECT_EQ(casefold("ΣΊΣΥΦΟΣ"), "σίσυφοσ");
  EXPECT_EQ(to_upper("Apmaksas termiņš"), "APMAKSAS TERMIŅŠ");
  EXPECT_EQ(to_upper("Straße ǆ"), "STRASSE Ǆ");   // full mappings, not one letter each
  EXPECT_EQ(nfkd("ā"), "a\xCC\x84");              // a + combining macron
  EXPECT_EQ(nfkd("ﬁ²"), "fi2");                   // compatibility forms
  EXPECT_EQ(nfkd("Ķ"), "K\xCC\xA7");              // K + combining cedilla
  EXPECT_EQ(casefold("a\xFF"), "a\xEF\xBF\xBD");  // a bad byte becomes U+FFFD
  std::string sharp_s, folded;                    // longer after folding than before
  for (int i = 0; i < 40; ++i) sharp_s += "ß", folded += "ss";
  EXPECT_EQ(casefold(sharp_s), folded);
  EXPECT_EQ(casefold("ABC xyz"), "abc xyz");
}

TEST(Text, Trim) {
  EXPECT_EQ(trim(" \t\r\n abc d \n"), "abc d");
  EXPECT_EQ(trim("\xC2\xA0"
                 "x"
                 "\xE3\x80\x80"),
            "x");  // NBSP and ideographic space
  EXPECT_EQ(trim("   "), "");
  EXPECT_EQ(trim("ā"), "ā");
  // trim_ascii removes only ASCII white space, vertical tab included, and leaves the non-breaking
  // space in place.
  EXPECT_EQ(trim_ascii("\t a \v"), "a");
  EXPECT_EQ(trim_ascii("\xC2\xA0"
                       "a"),
            "\xC2\xA0"
            "a");
}

TEST(Text, CollapseWhitespace) {
  EXPECT_EQ(collapse_whitespace("  a \t\n b  c "), "a b c");
  EXPECT_EQ(collapse_whitespace("a\xC2\xA0\xC2\xA0"
                                "b"),
            "a b");  // NBSP counts as white space
  EXPECT_EQ(collapse_whitespace("ā  ē"), "ā ē");
  EXPECT_EQ(collapse_whitespace(" \t "), "");
}

TEST(Text, AsciiCaseSplitAffixes) {
  EXPECT_EQ(to_lower_ascii("TeSt-Ā"), "test-Ā");
  EXPECT_EQ(to_upper_ascii("lv12 ā"), "LV12 ā");
  // Empty fields are kept: a doubled separator yields an empty middle field, a trailing one an
  // empty last field, and empty input one empty field.
  EXPECT_EQ(split("a,,b", ','), (std::vector<std::string>{"a", "", "b"}));
  EXPECT_EQ(split("", ','), (std::vector<std::string>{""}));
  EXPECT_EQ(split("a,", ','), (std::vector<std::string>{"a", ""}));
  EXPECT_TRUE(starts_with("invoice", "inv"));
  // A text shorter than the affix never matches.
  EXPECT_FALSE(starts_with("in", "inv"));
  EXPECT_TRUE(ends_with("file.pdf", ".pdf"));
  EXPECT_FALSE(ends_with("pdf", ".pdf"));
}

// Decoding runs once, so %2541 gives %41, not A; a percent sign without two hex digits stays as it
// is, + stays +, and hex digits may be either case.
TEST(Text, PercentDecodeOnce) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"a%20b", "a b"}, {"%C4%81", "ā"},  {"%2541", "%41"},  // once only
      {"100%", "100%"}, {"%4", "%4"},     {"%zz%41", "%zzA"},
      {"a+b", "a+b"},   {"%2f%2F", "//"}, {"%", "%"},
  };
  for (const auto& c : cases) EXPECT_EQ(percent_decode(c.in), c.out) << c.in;
  // Built with an explicit length, since a string literal would end at the NUL that %00 produces.
  EXPECT_EQ(percent_decode("%00"), std::string(1, '\0'));
}

TEST(Text, ValidUtf8) {
  for (const char* good : {"", "abc", "Rēķins", "\xF0\x9F\x98\x80"})
    EXPECT_TRUE(is_valid_utf8(good));
  for (const char* bad : {"\xFF", "\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xC4", "a\x80"})
    EXPECT_FALSE(is_valid_utf8(bad)) << bad;
}

TEST(Text, XmlText) {
  for (const char* good : {"", "Rēķins\tA\r\nB", "\x7F\u0085", "\uFFFD", "\U0001F600"})
    EXPECT_TRUE(is_xml_text(good)) << good;
  for (const char* bad :
       {"\x01", "a\x08", "\x0B", "\x0C", "\x1B[0m", "\x07", "\uFFFE", "x\uFFFF", "\xED\xA0\x80"})
    EXPECT_FALSE(is_xml_text(bad)) << bad;
  // The length 3 keeps the NUL in the input; without it only "a" would be checked.
  EXPECT_FALSE(is_xml_text(std::string_view("a\0b", 3)));
}

TEST(Text, AllDigitsOfAnyScript) {
  for (const char* digits : {"0123", "\u0661\u0662", "\u096a\u096b", "\u00b2\u2460", "\uff11"})
    EXPECT_TRUE(is_all_digits(digits)) << digits;
  for (const char* other : {"", "12a", "1 2", "1,5", "\u00bd", "\u2167", "\xff"})
    EXPECT_FALSE(is_all_digits(other)) << other;
}

TEST(Text, LettersAndDigitsOnly) {
  for (const char* kept : {"REK", "rek2026", "R\u0112\u01362", "\u0420\u0415\u041a", "\u0661"})
    EXPECT_TRUE(is_letters_and_digits(kept)) << kept;
  // A superscript two passes is_all_digits above but fails here, as do separators, format
  // characters and a combining mark after a letter.
  for (const char* other :
       {"", "R K", "R-K", "R/K", "R_K", "R\u202eK", "R\u200bK", "E\u0304", "\u00b2", "\xff"})
    EXPECT_FALSE(is_letters_and_digits(other)) << other;
}

TEST(Text, InvisibleCharacters) {
  for (const char* hidden : {"a\u200bb", "a\u202eb", "a\u2028b", "a\u2029b", "a\u0085b", "a\tb",
                             "\ufeffa", "a\ue000", "a\u0378", "a\xed\xa0\x80", "a\xff"})
    EXPECT_TRUE(has_invisible_characters(hidden)) << hidden;
  // A non-breaking space and CJK text count as visible, while tab and the line separators count as
  // hidden.
  for (const char* seen :
       {"", "R\u0113\u0137ini 2026", "/home/anna/Dokumenti", "a\u00a0b", "\u65e5\u672c"})
    EXPECT_FALSE(has_invisible_characters(seen)) << seen;
}

}  // namespace
}  // namespace tarvelo::support

namespace tarvelo::support {
namespace {

// Each of < > & " ' becomes an entity, the single quote a hex reference, and non-ASCII text is
// left unchanged.
TEST(Text, EscapeMarkup) {
  EXPECT_EQ(escape_markup("<b>Rēķins & \"Co\"</b> 'x'"),
            "&lt;b&gt;Rēķins &amp; &quot;Co&quot;&lt;/b&gt; &#x27;x&#x27;");
}

}  // namespace
}  // namespace tarvelo::support
