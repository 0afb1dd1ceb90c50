// Drawings with bar and ring charts.
#include "pdf/charts.h"

#include <gtest/gtest.h>

#include "pdf/document.h"
#include "pdf/errors.h"
#include "pdf/pdf_tools.h"

namespace tarvelo::pdf {
namespace {

const Color kBlue = Color::hex("#2563eb");
const Color kGreen = Color::hex("#16a34a");
const Color kAmber = Color::hex("#f59e0b");

class ChartsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::register_test_fonts();
    spec_.first_page.margins = {50, 50, 50, 50};
  }
  DocumentSpec spec_;
};

TEST_F(ChartsTest, BarChartDrawsBarsToScaleWithLabels) {
  Drawing d(300, 200);
  BarChart chart;
  chart.x = 40;
  chart.y = 40;
  chart.width = 240;
  chart.height = 140;
  chart.categories = {"Jan", "Feb"};
  chart.series = {{{100, 50}, kBlue}, {{25, 0}, kGreen}};
  chart.value_max = 100;
  chart.bar_width = 10;
  chart.group_spacing = 10;
  chart.grid_color = Color::hex("#e5edf6");
  chart.value_label = [](double v) { return std::to_string(static_cast<int>(v)); };
  chart.value_label_style.size = 5;
  chart.category_label_style.size = 5.3;
  draw_bar_chart(d, chart);
  auto file = testing::render_to_file("bars.pdf", spec_, {drawing(d, HAlign::left)});
  std::string text = testing::page_texts(file)[0];
  for (const char* label : {"Jan", "Feb", "0", "25", "50", "75", "100"}) {
    EXPECT_NE(text.find(label), std::string::npos) << label;
  }
  // Two groups of 20 units plus 10 of spacing in 240 points: 4 points a unit.
  // January's blue bar spans x 60..100 of the drawing and the whole height,
  // its green one x 100..140 and a quarter; February's blue bar x 180..220.
  testing::PageImage page(file, 1);
  double top = 50, left = 50;  // the drawing's top-left on the page
  auto at = [&](double x, double y) { return page.at(left + x, top + 200 - y); };
  EXPECT_EQ(at(80, 175), kBlue);
  EXPECT_NE(at(80, 185), kBlue);
  EXPECT_EQ(at(120, 70), kGreen);
  EXPECT_NE(at(120, 80), kGreen);
  EXPECT_EQ(at(200, 105), kBlue);  // half height
  EXPECT_NE(at(200, 115), kBlue);
  EXPECT_NE(at(240, 45), kGreen);  // February's green bar is 0
}

TEST_F(ChartsTest, GroupSeparatorsStandBetweenTheGroups) {
  const Color kRule = Color::hex("#dc2626");
  Drawing d(300, 200);
  BarChart chart;
  chart.x = 40;
  chart.y = 40;
  chart.width = 240;
  chart.height = 140;
  chart.categories = {"Jan", "Feb"};
  // January's last bar is zero: the rule still marks where February begins.
  chart.series = {{{100, 50}, kBlue}, {{0, 80}, kGreen}};
  chart.value_max = 100;
  chart.group_spacing = 10;
  chart.group_separator_color = kRule;
  chart.group_separator_width = 2;
  draw_bar_chart(d, chart);
  auto file = testing::render_to_file("separated.pdf", spec_, {drawing(d, HAlign::left)});
  testing::PageImage page(file, 1);
  auto at = [&](double x, double y) { return page.at(50 + x, 50 + 200 - y); };
  // Groups of 30 units at 4 points a unit: the boundary is at x 160.
  EXPECT_EQ(at(160, 60), kRule);
  EXPECT_EQ(at(160, 170), kRule);
  EXPECT_NE(at(160, 30), kRule);      // below the plot
  EXPECT_NE(at(40 + 2, 100), kRule);  // none before the first group
  EXPECT_EQ(at(200, 100), kBlue);
}

TEST_F(ChartsTest, RingChartDrawsSlicesInOrderClockwiseFromTheTop) {
  Drawing d(200, 200);
  RingChart ring;
  ring.cx = 100;
  ring.cy = 100;
  ring.radius = 80;
  ring.inner_radius = 30;
  ring.values = {1, 0, 1, 2};
  ring.colors = {kBlue, Color::hex("#dc2626"), kGreen, kAmber};
  ring.stroke_width = 0.8;
  draw_ring_chart(d, ring);
  d.text(100, 100, "4", TextStyle{std::string(kFontBold), 10, kBlack}, TextAnchor::middle);
  auto file = testing::render_to_file("ring.pdf", spec_, {drawing(d, HAlign::left)});
  testing::PageImage page(file, 1);
  auto at = [&](double x, double y) { return page.at(50 + x, 50 + 200 - y); };
  EXPECT_EQ(at(150, 150), kBlue);        // the first quarter, top right
  EXPECT_EQ(at(150, 50), kGreen);        // the second, bottom right
  EXPECT_EQ(at(50, 100), kAmber);        // the last half, left
  EXPECT_EQ(at(100, 100 + 15), kWhite);  // the hole
  EXPECT_NE(testing::page_texts(file)[0].find("4"), std::string::npos);
}

TEST_F(ChartsTest, NothingToShowAndBadDataAreHandled) {
  Drawing d(100, 100);
  draw_ring_chart(d, RingChart{.values = {0, 0}, .colors = {kBlue, kGreen}});
  EXPECT_TRUE(d.shapes().empty());
  EXPECT_THROW(draw_ring_chart(d, RingChart{.values = {1}, .colors = {}}), PdfError);
  BarChart bad;
  bad.categories = {"a", "b"};
  bad.series = {{{1}, kBlue}};
  EXPECT_THROW(draw_bar_chart(d, bad), PdfError);
  BarChart flat;
  flat.value_max = 0;
  EXPECT_THROW(draw_bar_chart(d, flat), PdfError);
}

}  // namespace
}  // namespace tarvelo::pdf
