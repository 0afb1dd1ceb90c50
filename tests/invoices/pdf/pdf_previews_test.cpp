// The layout preview pictures the build draws: twenty PNGs of the right
// width, each layout's picture different from the others, the dark layout
// dark at its corner.
#include "invoices/pdf/pdf_previews.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "invoices/template_registry.h"

namespace tarvelo::invoices {
namespace {

const std::filesystem::path kStatic =
    std::filesystem::path(TARVELO_TEST_SOURCE_DIR) / "app" / "static";

TEST(LayoutPreviews, TheBuildDrewEveryLayoutsPictures) {
  std::set<std::string> pictures;
  for (const auto& layout : get_invoice_templates()) {
    for (bool proforma : {false, true}) {
      const auto file = kStatic / get_template_preview_image(layout, proforma);
      cairo_surface_t* png = cairo_image_surface_create_from_png(file.c_str());
      ASSERT_EQ(cairo_surface_status(png), CAIRO_STATUS_SUCCESS) << file;
      EXPECT_EQ(cairo_image_surface_get_width(png), 600) << file;
      const auto* data = cairo_image_surface_get_data(png);
      const auto size = static_cast<std::size_t>(cairo_image_surface_get_stride(png)) *
                        cairo_image_surface_get_height(png);
      pictures.insert(std::string(reinterpret_cast<const char*>(data), size));
      if (layout.id == "dark_professional") {
        EXPECT_EQ(data[0] | data[1] << 8 | data[2] << 16, 0x081220);
      }
      cairo_surface_destroy(png);
    }
  }
  EXPECT_EQ(pictures.size(), 20u);
}

}  // namespace
}  // namespace tarvelo::invoices
