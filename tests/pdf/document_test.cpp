// The page flow: document properties, page templates and hooks, keep-together
// groups, spacers at page ends, layout errors and writing the file.
#include "pdf/document.h"

#include <gtest/gtest.h>

#include <fstream>

#include "pdf/errors.h"
#include "pdf/keep_together.h"
#include "pdf/paragraph.h"
#include "pdf/pdf_tools.h"
#include "pdf/spacer.h"

namespace tarvelo::pdf {
namespace {

// Each test starts from 50-point margins on every side of an A4 page, so the first page's frame is
// 841.89 − 100 = 741.89 points tall.
class DocumentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::register_test_fonts();
    spec_.first_page.margins = {50, 50, 50, 50};
  }
  // Wraps one string in a paragraph with the fixture's default style, so each call adds one line
  // of 12 points to a story.
  Block line(const std::string& text) { return paragraph(text, style_); }

  DocumentSpec spec_;
  ParagraphStyle style_;  // 10 on 12
};

// The five info strings map in order to Title, Author, Subject, Keywords and Creator, as the
// checks read them back. The page size comes out as A4 although the spec never sets one.
TEST_F(DocumentTest, PropertiesAreWritten) {
  spec_.info = {"Rēķins REK-1", "SIA Tilts", "classic_latvian", "rēķins, PVN", "Tarvelo"};
  auto file = testing::render_to_file("info.pdf", spec_, {line("x")});
  EXPECT_EQ(testing::pdf_info(file, "Title"), "Rēķins REK-1");
  EXPECT_EQ(testing::pdf_info(file, "Author"), "SIA Tilts");
  EXPECT_EQ(testing::pdf_info(file, "Subject"), "classic_latvian");
  EXPECT_EQ(testing::pdf_info(file, "Keywords"), "rēķins, PVN");
  EXPECT_EQ(testing::pdf_info(file, "Creator"), "Tarvelo");
  EXPECT_EQ(testing::pdf_info(file, "Page size"), "595.276 x 841.89 pts (A4)");
}

// Page 1 keeps 50-point margins and holds 61 lines. Later pages take a 200-point margin, leaving
// 841.89 − 250 = 591.89 points, or 49 lines. So page 2 holds Rinda 61 to 109 and page 3 holds
// Rinda 110 to 119.
TEST_F(DocumentTest, HooksDrawOnEveryPageAndLaterPagesHaveTheirOwnTemplate) {
  std::vector<int> seen;
  // The hook captures seen by reference, so the vector records which pages it was called for and
  // in what order.
  auto footer = [&](const PageInfo& page, Drawing& canvas) {
    seen.push_back(page.number);
    // Fills the whole page in the dark colour; the pixel check on page 3 finds it where no text is
    // drawn.
    canvas.rect(0, 0, page.width, page.height, ShapeStyle{Color::hex("#081220"), {}, 0});
    canvas.text(page.width - page.margins.right, 20, "Lapa " + std::to_string(page.number),
                TextStyle{}, TextAnchor::end);
  };
  spec_.first_page.on_page = footer;
  // The same hook serves the later-page template, so each page gets its footer whichever template
  // it uses.
  spec_.later_pages = PageTemplate{{50, 50, 200, 50}, footer};
  Story story;
  for (int i = 0; i < 120; ++i) story.push_back(line("Rinda " + std::to_string(i)));
  auto file = testing::render_to_file("hooks.pdf", spec_, story);
  auto pages = testing::page_texts(file);
  // 61 + 49 + 10 lines make the 120.
  ASSERT_EQ(pages.size(), 3u);  // 61 lines, then 49 a page
  EXPECT_EQ(seen, (std::vector<int>{1, 2, 3}));
  for (int i = 0; i < 3; ++i) {
    EXPECT_NE(pages[i].find("Lapa " + std::to_string(i + 1)), std::string::npos);
  }
  EXPECT_NE(pages[1].find("Rinda 61\n"), std::string::npos);
  EXPECT_EQ(pages[1].find("Rinda 110\n"), std::string::npos);
  EXPECT_NE(pages[2].find("Rinda 119\n"), std::string::npos);
  auto words = testing::pdf_words(file);
  // Only the first "Rinda" on page 2 is checked, then the loop stops: it must start at least 200
  // points down, below the later pages' larger margin.
  for (const auto& w : words) {
    if (w.text == "Rinda" && w.page == 2) {
      EXPECT_GE(w.y_min, 200 - 0.01);
      break;
    }
  }
  testing::PageImage third(file, 3);
  // The point at y 150 lies inside the 200-point margin, where only the hook's rectangle can
  // paint.
  EXPECT_EQ(third.at(300, 150), Color::hex("#081220"));
}

TEST_F(DocumentTest, KeepTogetherMovesWholeToTheNextPage) {
  // 742 points of frame: 60 lines of 12 leave 22 points for the group of three lines.
  Story story;
  for (int i = 0; i < 60; ++i) story.push_back(line("Rinda " + std::to_string(i)));
  // The group needs 36 points but only 741.89 − 720 = 21.89 remain, so all three lines move to
  // page 2 rather than splitting.
  story.push_back(keep_together({line("Paraksts A"), line("Paraksts B"), line("Paraksts C")}));
  story.push_back(line("Beigas"));
  auto pages = testing::page_texts(testing::render_to_file("keep.pdf", spec_, story));
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_EQ(pages[0].find("Paraksts"), std::string::npos);
  // rfind with position 0 tests that page 2 begins with the group followed directly by Beigas.
  EXPECT_EQ(pages[1].rfind("Paraksts A\nParaksts B\nParaksts C\nBeigas", 0), 0u) << pages[1];
}

// Seventy lines need 840 points, more than any 742-point frame, so moving the group would not
// help. It starts right after Ievads and splits like ordinary lines.
TEST_F(DocumentTest, KeepTogetherTallerThanAPageFlowsOnItsOwn) {
  std::vector<Block> group;
  for (int i = 0; i < 70; ++i) group.push_back(line("G" + std::to_string(i)));
  Story story{line("Ievads"), keep_together(group)};
  auto pages = testing::page_texts(testing::render_to_file("keep_tall.pdf", spec_, story));
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_EQ(pages[0].rfind("Ievads\nG0\n", 0), 0u);
}

TEST_F(DocumentTest, SpacersDoNotCarryOverToTheNextPage) {
  Story story;
  for (int i = 0; i < 59; ++i) story.push_back(line("Rinda " + std::to_string(i)));
  // After 59 lines (708 points) and the spacer, 3.89 points are left, too few for another 12-point
  // line.
  story.push_back(spacer(30));  // does not fit: ends the page and is dropped
  story.push_back(line("Nākamā"));
  auto file = testing::render_to_file("spacer.pdf", spec_, story);
  for (const auto& w : testing::pdf_words(file)) {
    if (w.text == "Nākamā") {
      EXPECT_EQ(w.page, 2);
      // Nākamā must open page 2 right at the 50-point top margin, with none of the spacer's height
      // in front of it.
      EXPECT_NEAR(w.y_min, 50, 0.01);
    }
  }
}

// 742 points of frame hold 61 lines of 12 points.
TEST_F(DocumentTest, AClosingBlockNeverStandsAloneOnAPage) {
  // Appends n one-line paragraphs named name1 to nameN.
  auto lines = [&](Story& story, const std::string& name, int n) {
    for (int i = 1; i <= n; ++i) story.push_back(line(name + std::to_string(i)));
  };
  // 46 points left: the 40 point space shrinks and the last line ends page 1,
  // where an ordinary space would have sent it alone to page 2.
  for (bool closing : {true, false}) {
    Story story;
    lines(story, "Rinda ", 58);
    story.push_back(closing ? closing_spacer(40) : spacer(40));
    story.push_back(line("Beigas"));
    auto pages = testing::page_texts(testing::render_to_file("closing_gap.pdf", spec_, story));
    ASSERT_EQ(pages.size(), closing ? 1u : 2u);
    EXPECT_NE(pages.back().find("Beigas"), std::string::npos);
  }
  // 10 points left, less than the line: the paragraph before it gives its
  // last line to go along; a block that cannot split goes along whole.
  std::string markup = "P1";
  // One paragraph of 56 lines broken by <br/>. After 5 lines, the first page holds 5 + 56 = 61
  // lines (732 points), leaving the closing spacer 9.89 points.
  for (int i = 2; i <= 56; ++i) markup += "<br/>P" + std::to_string(i);
  for (bool splits : {true, false}) {
    Story story;
    lines(story, "Rinda ", 5);
    story.push_back(splits ? paragraph(markup, style_)
                           : keep_together({paragraph(markup, style_)}));
    story.push_back(closing_spacer(40));
    story.push_back(line("Beigas"));
    auto pages = testing::page_texts(testing::render_to_file("closing_carry.pdf", spec_, story));
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(pages[0].find("P56"), std::string::npos);
    EXPECT_EQ(pages[0].find("P55") != std::string::npos, splits);
    // A split paragraph keeps P1 to P55 on page 1 and sends P56 on with Beigas. The unsplittable
    // one moves whole, so page 2 starts at P1.
    EXPECT_EQ(pages[1].rfind(splits ? "P56" : "P1\n", 0), 0u) << pages[1].substr(0, 20);
    EXPECT_NE(pages[1].find("Beigas"), std::string::npos);
  }
}

TEST_F(DocumentTest, ContentTallerThanAnEmptyPageIsALayoutError) {
  Drawing tall(100, 2000);
  try {
    render_pdf(spec_, {drawing(tall)});
    FAIL() << "no error";
  } catch (const LayoutError& e) {
    // The message names the kind of block, here a drawing, that can never fit.
    EXPECT_NE(std::string(e.what()).find("drawing"), std::string::npos);
  }
  DocumentSpec no_room = spec_;
  // Margins of 300 in the first two places leave no frame that can hold even one line, so layout
  // fails too.
  no_room.first_page.margins = {300, 300, 50, 50};
  EXPECT_THROW(render_pdf(no_room, {line("x")}), LayoutError);
}

TEST_F(DocumentTest, EmptyStoryGivesOneBlankPage) {
  // An empty story still yields a document of one page.
  EXPECT_EQ(render_pdf(spec_, {}).page_count, 1);
}

TEST_F(DocumentTest, WritingReplacesTheFileWholeAndLeavesNoTemporaryFiles) {
  auto dir = testing::test_dir();
  auto file = dir / "out.pdf";
  { std::ofstream(file) << "old"; }
  EXPECT_EQ(write_pdf(file, spec_, {line("Jauns")}), 1);
  auto pages = testing::page_texts(file);
  ASSERT_EQ(pages.size(), 1u);
  // The earlier "old" content is gone; only the new paragraph's text is read back.
  EXPECT_EQ(pages[0], "Jauns\n\n");
  // A failing rendering leaves the earlier file as it was.
  ParagraphStyle big = style_;
  // A leading of 5000 points makes the single line taller than any frame, so rendering fails
  // before anything is written.
  big.leading = 5000;
  EXPECT_THROW(write_pdf(file, spec_, {paragraph("x", big)}), LayoutError);
  EXPECT_EQ(testing::page_texts(file)[0], "Jauns\n\n");
  int entries = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir)) ++entries;
  // Only out.pdf remains in the folder after both the successful and the failed write.
  EXPECT_EQ(entries, 1);
  // A target whose parent folder does not exist is reported as a PdfError.
  EXPECT_THROW(write_pdf(dir / "missing" / "x.pdf", spec_, {line("x")}), PdfError);
}

}  // namespace
}  // namespace tarvelo::pdf
