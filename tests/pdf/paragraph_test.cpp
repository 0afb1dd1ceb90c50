// Paragraphs in a page: exact leading, wrapping, alignment, bold markup,
// stored text printed literally, and splitting across pages.
#include "pdf/paragraph.h"

#include <gtest/gtest.h>

#include "pdf/document.h"
#include "pdf/markup.h"
#include "pdf/pdf_tools.h"

namespace tarvelo::pdf {
namespace {

using testing::pdf_words;
using testing::Word;

class ParagraphTest : public ::testing::Test {
 protected:
  void SetUp() override { testing::register_test_fonts(); }

  // A 20 mm margin on every side, so the frame runs from mm(20) to kA4Width − mm(20) across.
  DocumentSpec spec() const {
    DocumentSpec d;
    d.first_page.margins = {mm(20), mm(20), mm(20), mm(20)};
    return d;
  }
  ParagraphStyle style(double size = 10, double leading = 14) const {
    ParagraphStyle s;
    s.font_size = size;
    s.leading = leading;
    return s;
  }
};

const Word* find_word(const std::vector<Word>& words, const std::string& text) {
  // Returns the first word with that text, or nullptr. The pointer stays valid only while the
  // vector lives unchanged.
  for (const auto& w : words)
    if (w.text == text) return &w;
  return nullptr;
}

TEST_F(ParagraphTest, LinesAreExactlyLeadingApartWhateverTheSizes) {
  Story story{
      paragraph("first<br/><font size=\"16\">second</font><br/>third<br/>fourth", style(10, 14))};
  auto words = pdf_words(testing::render_to_file("leading.pdf", spec(), story));
  const Word* first = find_word(words, "first");
  const Word* third = find_word(words, "third");
  const Word* fourth = find_word(words, "fourth");
  ASSERT_TRUE(first && third && fourth);
  // Same font and size: boxes are offset by whole leadings.
  EXPECT_NEAR(third->y_min - first->y_min, 28, 0.01);
  EXPECT_NEAR(fourth->y_min - third->y_min, 14, 0.01);
  // The first baseline lies the font's ascent below the frame's top.
  EXPECT_NEAR(first->y_max, mm(20) + 10 * (0.905 + 0.212), 0.3);
}

TEST_F(ParagraphTest, WrapsAtBlanksWithinTheWidth) {
  // 60 mm of frame: the sentence needs several lines, none wider than the frame.
  DocumentSpec d = spec();
  // The left margin stays mm(20), so the frame ends at mm(80), the limit each word's x_max is held
  // to.
  d.first_page.margins.right = kA4Width - mm(20) - mm(60);
  Story story{
      paragraph("Pakalpojumi sniegti saskaņā ar līgumu un pieņemti bez iebildumiem "
                "no pasūtītāja puses",
                style(10, 12))};
  auto words = pdf_words(testing::render_to_file("wrap.pdf", d, story));
  ASSERT_FALSE(words.empty());
  std::vector<double> lines;
  for (const auto& w : words) {
    EXPECT_LE(w.x_max, mm(80) + 0.01) << w.text;
    // A word more than a point below the last recorded line starts a new line.
    if (lines.empty() || w.y_min > lines.back() + 1) lines.push_back(w.y_min);
  }
  EXPECT_GE(lines.size(), 3u);
  // Every word printed once, in order.
  std::string joined;
  for (const auto& w : words) joined += (joined.empty() ? "" : " ") + w.text;
  EXPECT_EQ(joined,
            "Pakalpojumi sniegti saskaņā ar līgumu un pieņemti bez iebildumiem no pasūtītāja "
            "puses");
}

TEST_F(ParagraphTest, LongWordsSplitUnlessTheStyleForbidsIt) {
  DocumentSpec d = spec();
  // The frame spans mm(20) to mm(50).
  d.first_page.margins.right = kA4Width - mm(20) - mm(30);
  ParagraphStyle splitting = style();
  ParagraphStyle whole = style();
  whole.split_long_words = false;
  std::string word = "LV80HABA0551000000001234567890";
  Story story{paragraph(word, splitting), paragraph(word, whole)};
  auto words = pdf_words(testing::render_to_file("long_words.pdf", d, story));
  ASSERT_GE(words.size(), 3u);
  std::string pieces;
  // All words but the last are the first paragraph's pieces, each inside mm(50), and they join to
  // the full word. The last word is the unsplit copy, which overflows the frame.
  for (std::size_t i = 0; i + 1 < words.size(); ++i) {
    EXPECT_LE(words[i].x_max, mm(50) + 0.01);
    pieces += words[i].text;
  }
  EXPECT_EQ(pieces, word);
  EXPECT_EQ(words.back().text, word);
  EXPECT_GT(words.back().x_max, mm(50));
}

// The frame spans mm(20) to mm(40). A min_word_scale of 0.7 lets an over-wide word shrink to fit
// when 0.7 of its size is enough; a word needing more shrinkage is broken instead.
TEST_F(ParagraphTest, LongWordsAreSetSmallerDownToTheStylesScale) {
  // 20 mm: "Kredītrēķins" is a little too wide at 10 pt, the IBAN far too wide.
  DocumentSpec d = spec();
  d.first_page.margins.right = kA4Width - mm(20) - mm(20);
  ParagraphStyle shrinking = style();
  shrinking.min_word_scale = 0.7;
  shrinking.alignment = HAlign::right;
  Story story{paragraph("PVN Kredītrēķins", shrinking),
              paragraph("LV80HABA0551000000001234567890", shrinking)};
  auto words = pdf_words(testing::render_to_file("shrink_words.pdf", d, story));
  const Word* caption = find_word(words, "PVN");
  const Word* whole = find_word(words, "Kredītrēķins");
  ASSERT_TRUE(caption && whole);
  EXPECT_LE(whole->x_max, mm(40) + 0.01);
  EXPECT_GT(whole->x_max, mm(40) - 0.1);  // set to fill the line, right-aligned
  EXPECT_GT(whole->x_max - whole->x_min, mm(20) * 0.9);
  // The shrunken word's box is shorter than the full-size caption's.
  EXPECT_LT(whole->y_max - whole->y_min, caption->y_max - caption->y_min);
  EXPECT_GT(whole->y_min, caption->y_max - 1);  // on the next line
  // Below 0.7 of its size the word is broken, at full size, as before.
  std::string pieces;
  for (const Word& w : words) {
    // Skips everything on or above the shrunken word's line, leaving only the second paragraph's
    // pieces.
    if (w.y_min <= whole->y_max) continue;
    EXPECT_LE(w.x_max, mm(40) + 0.01);
    EXPECT_NEAR(w.y_max - w.y_min, caption->y_max - caption->y_min, 0.01);
    pieces += w.text;
  }
  EXPECT_EQ(pieces, "LV80HABA0551000000001234567890");
}

TEST_F(ParagraphTest, AlignmentPlacesLinesInTheWidth) {
  ParagraphStyle right = style();
  right.alignment = HAlign::right;
  ParagraphStyle center = style();
  center.alignment = HAlign::center;
  Story story{paragraph("Right", right), paragraph("Middle", center)};
  auto words = pdf_words(testing::render_to_file("align.pdf", spec(), story));
  ASSERT_EQ(words.size(), 2u);
  // Equal margins put the right edge at kA4Width − mm(20) and the centre at the page's middle.
  EXPECT_NEAR(words[0].x_max, kA4Width - mm(20), 0.05);
  EXPECT_NEAR((words[1].x_min + words[1].x_max) / 2, kA4Width / 2, 0.05);
}

TEST_F(ParagraphTest, StoredTextPrintsLiterallyAndBoldMarkupSwitchesFont) {
  std::string stored = "SIA <b>Tilts</b> & \"Co\" </b> 'x' <i>";
  Story story{paragraph("<b>Nosaukums:</b> " + escape_text(stored), style())};
  auto file = testing::render_to_file("escaped.pdf", spec(), story);
  auto pages = testing::page_texts(file);
  ASSERT_EQ(pages.size(), 1u);
  // escape_text keeps the stored tags and quotes as printed text, while the leading <b> markup
  // still switches font, as the embedded bold font confirms.
  EXPECT_NE(pages[0].find("Nosaukums: " + stored), std::string::npos) << pages[0];
  bool bold = false;
  for (const auto& f : testing::pdf_fonts(file)) bold |= f.name == "LiberationSans-Bold";
  EXPECT_TRUE(bold);
}

TEST_F(ParagraphTest, SplitsBetweenLinesAcrossPages) {
  std::string markup;
  for (int i = 1; i <= 120; ++i) markup += "Rinda " + std::to_string(i) + "<br/>";
  Story story{paragraph(markup, style(10, 12))};
  auto file = testing::render_to_file("split.pdf", spec(), story);
  // (297 − 40) mm is 728.5 points, room for 60 lines of 12. The trailing <br/> adds no 121st line.
  auto pages = testing::page_texts(file);
  // (297 - 40) mm of frame hold 60 lines of 12 points.
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_NE(pages[0].find("Rinda 60\n"), std::string::npos);
  EXPECT_EQ(pages[0].find("Rinda 61\n"), std::string::npos);
  EXPECT_EQ(pages[1].find("Rinda 61\n"), 0u);
  for (int i = 1; i <= 120; ++i) {
    std::string line = "Rinda " + std::to_string(i) + "\n";
    // Each line appears exactly once across both pages, so the split neither drops nor repeats a
    // line.
    EXPECT_EQ(testing::count(pages[0] + pages[1], line), 1) << i;
  }
}

TEST_F(ParagraphTest, EmptyParagraphTakesOnlyItsSpacing) {
  ParagraphStyle spaced = style(10, 14);
  spaced.space_before = 20;
  Story story{paragraph("", spaced), paragraph("after", style(10, 14))};
  auto words = pdf_words(testing::render_to_file("empty.pdf", spec(), story));
  ASSERT_EQ(words.size(), 1u);
  // The empty paragraph adds its 20 points of space_before but no line of leading. "after" sits as
  // the first line would, just 20 points lower.
  EXPECT_NEAR(words[0].y_max, mm(20) + 20 + 10 * (0.905 + 0.212), 0.3);
}

}  // namespace
}  // namespace tarvelo::pdf
