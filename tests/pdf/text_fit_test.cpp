// Fitting a word to a width, and the first page drawn into a PNG.
#include "pdf/text_fit.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include "pdf/pdf.h"
#include "pdf/pdf_tools.h"

namespace tarvelo::pdf {
namespace {

TEST(TextFit, ShrinksOnlyWhatDoesNotFit) {
  testing::register_test_fonts();
  const double natural = text_width("KREDĪTRĒĶINS", kFontBold, 29);
  EXPECT_GT(natural, 150);
  // With room of natural + 1 points, the requested size comes back unchanged.
  EXPECT_EQ(fit_font_size("KREDĪTRĒĶINS", kFontBold, 29, natural + 1), 29);
  const double fitted = fit_font_size("KREDĪTRĒĶINS", kFontBold, 29, 150);
  EXPECT_LT(fitted, 29);
  // The fitted size fits and 0.2 points more would not, so it is the largest fitting size to
  // within 0.2.
  EXPECT_LE(text_width("KREDĪTRĒĶINS", kFontBold, fitted), 150);
  EXPECT_GT(text_width("KREDĪTRĒĶINS", kFontBold, fitted + 0.2), 150);
}

TEST(FirstPagePicture, DrawsOnlyTheFirstPageAtTheGivenWidth) {
  testing::register_test_fonts();
  DocumentSpec spec;
  spec.first_page.on_page = [](const PageInfo& page, Drawing& canvas) {
    ShapeStyle fill;
    // Page one is filled dark and later pages red, so the first pixel shows which page was drawn.
    fill.fill = page.number == 1 ? Color::hex("#081220") : Color::hex("#ff0000");
    canvas.rect(0, 0, page.width, page.height, fill);
  };
  Story story;
  ParagraphStyle style;
  for (int i = 0; i < 200; ++i) story.push_back(paragraph("Rinda " + std::to_string(i), style));
  const auto file = testing::test_dir() / "page.png";
  write_first_page_png(file, spec, story, 300);
  cairo_surface_t* png = cairo_image_surface_create_from_png(file.c_str());
  ASSERT_EQ(cairo_surface_status(png), CAIRO_STATUS_SUCCESS);
  EXPECT_EQ(cairo_image_surface_get_width(png), 300);
  // The height keeps the page's proportions at a width of 300 pixels.
  EXPECT_EQ(cairo_image_surface_get_height(png), 424);
  const unsigned char* data = cairo_image_surface_get_data(png);
  EXPECT_EQ(data[2], 0x08);  // red channel of the first pixel (BGRA)
  EXPECT_EQ(data[1], 0x12);
  cairo_surface_destroy(png);
}

}  // namespace
}  // namespace tarvelo::pdf
