// Tables: splitting across pages with repeated header rows, backgrounds and
// bands, rules, spans, fixed heights, alignment and nested content.
#include "pdf/table.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "pdf/errors.h"
#include "pdf/image.h"
#include "pdf/markup.h"
#include "pdf/paragraph.h"
#include "pdf/pdf_tools.h"
#include "pdf/spacer.h"

namespace tarvelo::pdf {
namespace {

using testing::PageImage;

const Color kRed = Color::hex("#ff0000");
const Color kBlue = Color::hex("#0000ff");
const Color kGreen = Color::hex("#00ff00");

// Every test uses margins of 50 points on the first page, so a left-aligned table starts at x = 50
// and y = 50 points.
class TableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::register_test_fonts();
    spec_.first_page.margins = {50, 50, 50, 50};
  }
  Block text(const std::string& markup) { return paragraph(markup, style_); }

  DocumentSpec spec_;
  ParagraphStyle style_;
};

TEST_F(TableTest, LongTableRepeatsItsHeaderOnEveryPageAndPrintsEveryRowOnce) {
  TableSpec t;
  t.column_widths = {60, 200, 80};
  // repeat_rows = 1 makes row 0 the header that is printed again at the top of each page.
  t.repeat_rows = 1;
  t.rows.push_back({text("Nr."), text("Apraksts"), text("Summa")});
  const int rows = 2000;
  for (int i = 1; i <= rows; ++i) {
    t.rows.push_back({text(std::to_string(i) + "."), text("Prece R" + std::to_string(i) + "x"),
                      text(std::to_string(i * 3) + ".00")});
  }
  t.style.grid(CellRange::all(), 0.25, kBlack)
      .row_backgrounds(CellRange::rows(1, -1), {kWhite, Color::hex("#eeeeee")});
  auto file = testing::render_to_file("long.pdf", spec_, {table(std::move(t))});
  auto pages = testing::page_texts(file);
  ASSERT_GT(pages.size(), 30u);
  EXPECT_EQ(testing::pdf_info(file, "Pages"), std::to_string(pages.size()));
  std::string all;
  for (const auto& page : pages) {
    // Each page's text must begin with the header's first cell and contain the header exactly
    // once.
    EXPECT_EQ(page.rfind("Nr.\n", 0), 0u) << page.substr(0, 40);
    EXPECT_EQ(testing::count(page, "Apraksts"), 1);
    all += page;
  }
  // Every numbered row must appear exactly once across all pages, none lost or doubled at a break;
  // the trailing x keeps "Prece R1" from matching inside "Prece R10".
  for (int i = 1; i <= rows; ++i) {
    ASSERT_EQ(testing::count(all, "Prece R" + std::to_string(i) + "x"), 1) << i;
  }
}

TEST_F(TableTest, BackgroundsBandsAndLaterCommandsWin) {
  TableSpec t;
  t.column_widths = {100, 100};
  t.row_heights = {40, 40, 40, 40};
  t.rows = {{Cell(), Cell()}, {Cell(), Cell()}, {Cell(), Cell()}, {Cell(), Cell()}};
  // Bands run from row 1 to the last row, starting with red. The header row gets green, and
  // cell(1, 3), which is column 1 of row 3, is set after the band and wins over it.
  t.style.row_backgrounds(CellRange::rows(1, -1), {kRed, kBlue})
      .background(CellRange::row(0), kGreen)
      .background(CellRange::cell(1, 3), kGreen);
  t.align = HAlign::left;
  auto file = testing::render_to_file("bands.pdf", spec_, {table(std::move(t))});
  PageImage page(file, 1);
  // Rows are 40 points tall from y = 50: row 0 spans 50–90, row 1 90–130, row 2 130–170 and row 3
  // 170–210. x = 100 is in column 0, x = 200 in column 1, and x = 300 is past the 200-point table.
  EXPECT_EQ(page.at(100, 70), kGreen);
  EXPECT_EQ(page.at(100, 110), kRed);
  EXPECT_EQ(page.at(100, 150), kBlue);
  EXPECT_EQ(page.at(100, 190), kRed);
  EXPECT_EQ(page.at(200, 190), kGreen);
  EXPECT_EQ(page.at(300, 190), kWhite);
}

TEST_F(TableTest, BandsKeepTheirColoursOnTheNextPage) {
  TableSpec t;
  t.column_widths = {100};
  t.repeat_rows = 1;
  t.align = HAlign::left;
  for (int i = 0; i < 30; ++i) t.rows.push_back({Cell()});
  t.row_heights.assign(30, 50);  // 14 rows to a page of 742 - 100 points
  t.style.background(CellRange::row(0), kGreen)
      .row_backgrounds(CellRange::rows(1, -1), {kRed, kBlue});
  auto file = testing::render_to_file("bands_pages.pdf", spec_, {table(std::move(t))});
  // On page two the header covers y 50–100 and the next row 100–150. Its expected blue shows that
  // the band colour follows a row's place among the body rows, not its place on the page.
  PageImage second(file, 2);
  EXPECT_EQ(second.at(100, 75), kGreen);  // the header again
  EXPECT_EQ(second.at(100, 125), kBlue);  // row 14 is the 14th body row
  EXPECT_EQ(second.at(100, 175), kRed);
}

TEST_F(TableTest, RulesFollowSpansAndRanges) {
  TableSpec t;
  t.column_widths = {100, 100, 100};
  t.row_heights = {40, 40};
  t.align = HAlign::left;
  t.rows = {{text("wide"), Cell(), text("c")}, {text("a"), text("b"), text("d")}};
  // CellRange{0, 0, 1, 0} joins columns 0 and 1 of row 0; cell(2, 1) is the last column of the
  // last row.
  t.style.span(CellRange{0, 0, 1, 0})
      .grid(CellRange::all(), 2, kBlack)
      .line_below(CellRange::cell(2, 1), 4, kRed);
  auto file = testing::render_to_file("rules.pdf", spec_, {table(std::move(t))});
  PageImage page(file, 1);
  // x = 150 is the border between columns 0 and 1, y = 60 lies in the spanned row and y = 110 in
  // row 1. x = 350 is the right edge of the 300-point table, and y = 130 is the bottom of row 1.
  EXPECT_EQ(page.at(150, 60), kWhite);   // no rule inside the span
  EXPECT_NE(page.at(150, 110), kWhite);  // but between the cells below it
  EXPECT_NE(page.at(350, 60), kWhite);   // the box
  EXPECT_EQ(page.at(300, 130), kRed);    // the thick rule under the last cell
  EXPECT_NE(page.at(200, 130), kRed);
  auto text_page = testing::page_texts(file)[0];
  EXPECT_NE(text_page.find("wide"), std::string::npos);
}

TEST_F(TableTest, RowsJoinedBySpansStayOnOnePage) {
  TableSpec t;
  t.column_widths = {100, 100};
  t.repeat_rows = 1;
  t.rows.push_back({text("H1"), text("H2")});
  for (int i = 0; i < 20; ++i) t.rows.push_back({text("L" + std::to_string(i)), text("R")});
  t.row_heights.assign(21, 40);
  // The span is column 0 over rows 15 to 17; row i + 1 holds "L" i, so the group is L14 to L16.
  t.style.span(CellRange{0, 15, 0, 17});  // rows 15..17 fit only together
  Story story{spacer(40), table(std::move(t))};
  auto pages = testing::page_texts(testing::render_to_file("span_pages.pdf", spec_, story));
  ASSERT_EQ(pages.size(), 2u);
  // 742 - 100 - 40 points of frame take the header and 14 rows; row 15 starts a group.
  EXPECT_NE(pages[0].find("L13"), std::string::npos);
  EXPECT_EQ(pages[0].find("L14"), std::string::npos);
  EXPECT_NE(pages[1].find("L14"), std::string::npos);
  EXPECT_EQ(pages[1].rfind("H1", 0), 0u);
}

TEST_F(TableTest, AKeptWholeTableMovesToTheNextPageUnlessTallerThanAPage) {
  // Each card has `rows` rows of 40 points, labelled K0 upward.
  auto card = [&](int rows, bool keep_whole) {
    TableSpec t;
    t.column_widths = {100, 100};
    for (int i = 0; i < rows; ++i) t.rows.push_back({text("K" + std::to_string(i)), text("V")});
    t.row_heights.assign(rows, 40);
    t.keep_whole = keep_whole;
    return table(std::move(t));
  };
  // 742 points of frame: after 660 points only two of the four rows would fit.
  auto pages = testing::page_texts(testing::render_to_file(
      "kept_card.pdf", spec_, {spacer(660), card(4, true), spacer(10), card(4, false)}));
  // The kept card moves to page two, and the unkept card after it lands there too, so page two
  // shows K0 twice and page one shows none.
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_EQ(pages[0].find("K0"), std::string::npos);
  EXPECT_EQ(testing::count(pages[1], "K0"), 2);
  // Taller than a page, it still splits between its rows.
  auto long_pages =
      testing::page_texts(testing::render_to_file("kept_long.pdf", spec_, {card(30, true)}));
  // 30 rows of 40 points make 1200 points, more than the 742-point frame, so keep_whole gives way.
  // 18 rows fit on page one, which puts K15 there.
  ASSERT_EQ(long_pages.size(), 2u);
  EXPECT_NE(long_pages[0].find("K15"), std::string::npos);
}

TEST_F(TableTest, FixedHeightsPaddingAndVerticalAlignment) {
  TableSpec t;
  t.column_widths = {100, 100, 100};
  t.row_heights = {100};
  t.align = HAlign::left;
  t.rows = {{text("Top"), text("Mid"), text("Bot")}};
  // Column 0 is set to top and column 1 to middle; column 2 keeps the default, which the check
  // below expects to be bottom.
  t.style.valign(CellRange::cell(0, 0), VAlign::top)
      .valign(CellRange::cell(1, 0), VAlign::middle)
      .padding(CellRange::all(), {10, 10, 10, 10});
  auto words =
      testing::pdf_words(testing::render_to_file("valign.pdf", spec_, {table(std::move(t))}));
  ASSERT_EQ(words.size(), 3u);
  // pdftotext boxes span ascent to descent: 10 pt text is 11.17 pt tall.
  EXPECT_NEAR(words[0].y_min, 60, 0.3);
  EXPECT_NEAR(words[0].x_min, 60, 0.3);
  EXPECT_NEAR(words[1].y_min, 50 + 50 - 6, 0.3);           // a 12 pt line centred
  EXPECT_NEAR(words[2].y_max, 50 + 90 - 12 + 11.17, 0.3);  // bottom: the default
}

TEST_F(TableTest, TablesAlignInTheFrameAndContentInTheCell) {
  TableSpec inner;
  inner.column_widths = {40, 40};
  inner.rows = {{text("i1"), text("i2")}};
  inner.style.background(CellRange::all(), kBlue);
  TableSpec t;
  t.column_widths = {200, 100};
  t.align = HAlign::right;
  // The first cell stacks three blocks: a paragraph, the 80-point nested table and another
  // paragraph.
  t.rows = {{Cell({text("above"), table(std::move(inner)), text("below")}), text("x")}};
  // Zero padding applies to the outer cells only; the nested table's cells keep theirs, which
  // gives the +6 below.
  t.style.align(CellRange::cell(0, 0), HAlign::right).padding(CellRange::all(), {0, 0, 0, 0});
  auto file = testing::render_to_file("nested.pdf", spec_, {table(std::move(t))});
  auto words = testing::pdf_words(file);
  auto word = [&](const std::string& text) {
    for (const auto& w : words)
      if (w.text == text) return w;
    ADD_FAILURE() << "no word " << text;
    return testing::Word{};
  };
  // Aligned right, the 300-point table ends at the right margin, so column 0 starts at right - 300
  // and column 1 at right - 100.
  double right = kA4Width - 50;
  EXPECT_NEAR(word("above").x_min, right - 300, 0.3);        // fills the cell, left-aligned
  EXPECT_NEAR(word("i1").x_min, right - 100 - 80 + 6, 0.3);  // the nested table moves right
  // The nested table lies between "above" and "below", in block order.
  EXPECT_GT(word("i1").y_min, word("above").y_max - 0.01);
  EXPECT_GT(word("below").y_min, word("i1").y_max);
  PageImage page(file, 1);
  // This point is one point inside the nested table's left edge and two points below the 12-point
  // line of "above", inside the blue background.
  EXPECT_EQ(page.at(right - 100 - 79, 50 + 12 + 2), kBlue);
}

TEST_F(TableTest, OneBlockInCellsOfDifferentWidthsWrapsToEachWidth) {
  // The same Block value goes into cells 45 and 200 points wide, and it must be laid out
  // separately for each width.
  const Block shared = text("alpha beta gamma");
  TableSpec t;
  t.column_widths = {45, 200, 45, 200};
  t.rows = {{shared, shared, shared, shared}, {shared, text("x"), text("y"), shared}};
  t.style.padding(CellRange::all(), {0, 0, 0, 0});
  auto file = testing::render_to_file("shared.pdf", spec_, {table(std::move(t))});
  // These are the right edges of columns 0 to 2, measured from the leftmost word; that word is the
  // table's left edge because padding is 0.
  const double edges[] = {45, 245, 290, 490};
  std::vector<testing::Word> all = testing::pdf_words(file);
  double left = 1e9;
  for (const auto& w : all) left = std::min(left, w.x_min);
  // The first and last words of the text in each column, top to bottom.
  std::vector<testing::Word> alphas[4], gammas[4];
  for (const auto& w : all) {
    // A word 250 points from the left passes 45 and 245 but not 290, so it counts in column 2.
    int column = 0;
    while (column < 3 && w.x_min - left >= edges[column]) ++column;
    if (w.text == "alpha") alphas[column].push_back(w);
    if (w.text == "gamma") gammas[column].push_back(w);
  }
  // Row 0 puts the block in all four columns, row 1 only in columns 0 and 3.
  const std::size_t counts[] = {2, 1, 1, 2};
  for (int column = 0; column < 4; ++column) {
    ASSERT_EQ(alphas[column].size(), counts[column]) << column;
    ASSERT_EQ(gammas[column].size(), counts[column]) << column;
    for (std::size_t i = 0; i < counts[column]; ++i) {
      // Narrow cells put the words on lines of their own; wide ones keep one line.
      if (column % 2 == 0) {
        EXPECT_GT(gammas[column][i].y_min, alphas[column][i].y_max - 0.01) << column;
      } else {
        EXPECT_NEAR(gammas[column][i].y_min, alphas[column][i].y_min, 0.01) << column;
      }
    }
  }
}

TEST_F(TableTest, BadSpecsAreErrors) {
  auto two = [&] { return TableRow{text("a"), text("b")}; };
  // This row has 2 cells for 3 columns.
  TableSpec short_row;
  short_row.column_widths = {10, 10, 10};
  short_row.rows = {two()};
  EXPECT_THROW(table(short_row), PdfError);

  TableSpec overlap;
  overlap.column_widths = {10, 10};
  overlap.rows = {two(), two()};
  // Both spans cover cell (1, 0).
  overlap.style.span(CellRange{0, 0, 1, 0}).span(CellRange{1, 0, 1, 1});
  EXPECT_THROW(table(overlap), PdfError);

  TableSpec header_span;
  header_span.column_widths = {10, 10};
  header_span.repeat_rows = 1;
  header_span.rows = {two(), two()};
  // The span covers rows 0 and 1 of column 0, so it crosses the end of the single repeated header
  // row.
  header_span.style.span(CellRange{0, 0, 0, 1});
  EXPECT_THROW(table(header_span), PdfError);
}

TEST_F(TableTest, ARowTallerThanAPageSplitsBetweenTheLinesOfItsCells) {
  std::string notes;
  // 150 lines joined by <br/> in one paragraph make a row much taller than a page.
  for (int i = 1; i <= 150; ++i) notes += "Piezīme " + std::to_string(i) + "<br/>";
  TableSpec t;
  t.column_widths = {100, 300};
  t.repeat_rows = 1;
  t.rows = {{text("Lauks"), text("Vērtība")},
            {text("Piezīmes"), Cell({text(notes), text("Beigas")})},
            {text("Nākamā"), text("rinda")}};
  t.style.grid(CellRange::all(), 0.5, kBlack).valign(CellRange::all(), VAlign::top);
  Story story{text("Ievads"), table(std::move(t))};
  auto file = testing::render_to_file("tall_row.pdf", spec_, story);
  auto pages = testing::page_texts(file);
  ASSERT_EQ(pages.size(), 3u);  // 12-point lines: about 60 a page
  std::string all;
  for (const auto& page : pages) {
    EXPECT_EQ(testing::count(page, "Vērtība"), 1);  // the header on every page
    all += page;
  }
  for (int i = 1; i <= 150; ++i) {
    // The newline keeps "Piezīme 1" from matching "Piezīme 10". Each line must appear once, so
    // none is lost or repeated where the row splits.
    EXPECT_EQ(testing::count(all, "Piezīme " + std::to_string(i) + "\n"), 1) << i;
  }
  // The first column's label is printed only in the row's first part.
  EXPECT_EQ(testing::count(all, "Piezīmes"), 1);
  EXPECT_NE(pages[2].find("Beigas"), std::string::npos);
  EXPECT_NE(pages[2].find("Nākamā"), std::string::npos);
  // Each part is boxed: the grid's bottom rule lies near the end of page one.
  testing::PageImage first(file, 1);
  bool rule = false;
  // Scans down the line x = 300 from y = 760 to y = 792 for the grid's closing rule.
  for (double y = 760; y < 792 && !rule; y += 1) rule = first.at(300, y) != kWhite;
  EXPECT_TRUE(rule);
}

TEST_F(TableTest, ARowTallerThanThePageIsALayoutError) {
  TableSpec t;
  t.column_widths = {100};
  t.rows = {{text("x")}};
  // A fixed height of 2000 points holds a single line that cannot split, so no page can take the
  // row.
  t.row_heights = {2000};
  EXPECT_THROW(render_pdf(spec_, {table(std::move(t))}), LayoutError);
}

}  // namespace
}  // namespace tarvelo::pdf
