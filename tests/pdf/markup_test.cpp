// The paragraph markup parser and the escaping of stored text.
#include "pdf/markup.h"

#include <gtest/gtest.h>

#include "pdf/errors.h"

namespace tarvelo::pdf {
namespace {

// Replacing & first keeps the & of the entities written later from being escaped again. That is
// why an existing "&amp;" becomes "&amp;amp;" and non-ASCII letters pass through unchanged.
TEST(EscapeText, EscapesTheFiveCharactersAmpersandFirst) {
  EXPECT_EQ(escape_text("a & b < c > d \"e\" 'f'"),
            "a &amp; b &lt; c &gt; d &quot;e&quot; &#x27;f&#x27;");
  EXPECT_EQ(escape_text("&amp;"), "&amp;amp;");
  EXPECT_EQ(escape_text("Rēķins"), "Rēķins");
}

TEST(ParseMarkup, EscapedTextComesBackLiterally) {
  std::string stored = "SIA <b>Tilts</b> & Co </b> 'x' \"y\"";
  // Escaping then parsing gives back the stored string, stray tags included. It forms one span
  // that is not bold, because the <b> was escaped.
  StyledText t = parse_markup(escape_text(stored), 10, kBlack);
  EXPECT_EQ(t.text, stored);
  ASSERT_EQ(t.spans.size(), 1u);
  EXPECT_FALSE(t.spans[0].bold);
}

TEST(ParseMarkup, BlanksCollapseAndOnlyBrBreaksLines) {
  struct Case {
    const char* markup;
    const char* text;
  } cases[] = {
      {"  a \n\t b  ", "a b"},
      {"one<br/>two", "one\ntwo"},
      {"one <br/> two", "one\ntwo"},
      {"a<br>b<br />c", "a\nb\nc"},
      {"a<br/><br/>b", "a\n\nb"},
      {"a<br/>", "a"},
      {"a<br/><br/>", "a\n"},
      {"<b>Bank:</b> Swed", "Bank: Swed"},
      {"&#8226; item", "\xE2\x80\xA2 item"},
      {"&#x27;&apos;&quot;&nbsp;", "''\"\xC2\xA0"},
      {"fish & chips &unknown;", "fish & chips &unknown;"},
      {"", ""},
  };
  // Runs of blanks collapse to one space and are trimmed at the ends. <br>, <br/> and <br /> each
  // break a line, and the blanks around them go. One trailing break is dropped, while two leave a
  // single newline. Numeric and known named entities decode, but an unknown entity or a bare &
  // stays literal.
  for (const auto& c : cases) {
    EXPECT_EQ(parse_markup(c.markup, 10, kBlack).text, c.text) << c.markup;
  }
}

// Unset attributes inherit from the enclosing span or the base size 9 and colour. A font inside
// <b> stays bold, and size is accepted with or without quotes.
TEST(ParseMarkup, BoldAndFontTagsMakeSpans) {
  StyledText t =
      parse_markup("a <b>b <font size=\"12\" color=\"#ff0000\">c</font></b> <font size=7>d</font>",
                   9, Color::hex("#111111"));
  EXPECT_EQ(t.text, "a b c d");
  auto span_of = [&](char c) {
    // The position is cast to match the 32-bit span bounds.
    auto at = static_cast<std::uint32_t>(t.text.find(c));
    for (const auto& span : t.spans)
      if (span.begin <= at && at < span.end) return span;
    ADD_FAILURE() << "no span for " << c;
    return TextSpan{};
  };
  EXPECT_FALSE(span_of('a').bold);
  EXPECT_EQ(span_of('a').size, 9);
  EXPECT_EQ(span_of('a').color, Color::hex("#111111"));
  EXPECT_TRUE(span_of('b').bold);
  EXPECT_EQ(span_of('b').size, 9);
  EXPECT_TRUE(span_of('c').bold);
  EXPECT_EQ(span_of('c').size, 12);
  EXPECT_EQ(span_of('c').color, Color::hex("#ff0000"));
  EXPECT_FALSE(span_of('d').bold);
  EXPECT_EQ(span_of('d').size, 7);
  EXPECT_EQ(span_of('d').color, Color::hex("#111111"));
  // Spans cover the text in order, without gaps.
  std::uint32_t at = 0;
  for (const auto& span : t.spans) {
    EXPECT_EQ(span.begin, at);
    at = span.end;
  }
  EXPECT_EQ(at, t.text.size());
}

TEST(ParseMarkup, BadMarkupIsAnError) {
  for (const char* bad :
       {"<i>x</i>", "<b>x", "x</b>", "<b>x</font>", "<font size=big>x</font>",
        "<font color=\"#12\">x</font>", "<font face=\"x\">x</font>", "a < b", "</br>"}) {
    // An unsupported tag, unclosed, stray or mismatched closing tags, a non-numeric size, a short
    // colour, an unknown attribute, a bare < and a closing br are each a MarkupError. A bare &, by
    // contrast, is accepted.
    EXPECT_THROW(parse_markup(bad, 10, kBlack), MarkupError) << bad;
  }
}

TEST(Color, ParsesHexForms) {
  EXPECT_EQ(Color::hex("#12315f"), (Color{0x12, 0x31, 0x5f}));
  // A three-digit form without # expands each digit, so FFF is white. A non-hex digit or an empty
  // string throws PdfError.
  EXPECT_EQ(Color::hex("FFF"), kWhite);
  EXPECT_THROW(Color::hex("#12345g"), PdfError);
  EXPECT_THROW(Color::hex(""), PdfError);
}

}  // namespace
}  // namespace tarvelo::pdf
