// Images: reading PNG and JPEG sizes, fitting a box, embedding and errors.
#include "pdf/image.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "pdf/errors.h"
#include "pdf/pdf_tools.h"
#include "pdf/table.h"

namespace tarvelo::pdf {
namespace {

// Writes a solid w×h PNG of colour c. Cairo takes channels in 0..1, hence the division by 255. The
// path is returned so calls can be nested in from_file.
std::filesystem::path write_png(const std::filesystem::path& file, int w, int h, Color c) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
  cairo_t* cr = cairo_create(s);
  cairo_set_source_rgb(cr, c.r / 255.0, c.g / 255.0, c.b / 255.0);
  cairo_paint(cr);
  cairo_destroy(cr);
  cairo_surface_write_to_png(s, file.c_str());
  cairo_surface_destroy(s);
  return file;
}

class ImageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::register_test_fonts();
    dir_ = testing::test_dir();
  }
  std::filesystem::path dir_;
};

// The scale is the smaller of box/width and box/height, and never above 1. For 300×100 in
// 141.73×62.36, the width gives 0.4724 and the height 0.6236, so 141.73×47.24. For 100×300 the
// height's 0.2079 wins, giving 20.79×62.36. For 80×40 both scales exceed 1, so the image keeps its
// size.
TEST_F(ImageTest, FitsTheBoxKeepingItsShapeAndNeverGrows) {
  struct Case {
    int w, h;
    double box_w, box_h, want_w, want_h;
  } cases[] = {
      {300, 100, mm(50), mm(22), 141.73, 47.24},  // the width decides
      {80, 40, mm(50), mm(22), 80, 40},           // smaller than the box: natural size
      {100, 300, mm(50), mm(22), 20.79, 62.36},   // the height decides
  };
  for (const auto& c : cases) {
    // Every case rewrites the same logo.png with new dimensions.
    auto source = ImageSource::from_file(write_png(dir_ / "logo.png", c.w, c.h, kBlack));
    EXPECT_EQ(source->pixel_width(), c.w);
    EXPECT_EQ(source->pixel_height(), c.h);
    ImageSize size = fit_image(*source, c.box_w, c.box_h);
    EXPECT_NEAR(size.width, c.want_w, 0.01) << c.w << "x" << c.h;
    EXPECT_NEAR(size.height, c.want_h, 0.01) << c.w << "x" << c.h;
  }
}

TEST_F(ImageTest, PngAndJpegAreDrawnAtTheirSize) {
  auto png = ImageSource::from_file(write_png(dir_ / "red.png", 40, 20, Color::hex("#ff0000")));
  auto jpeg_file = dir_ / "blue.jpg";
  // ImageMagick's convert makes a solid 60×30 JPEG.
  testing::run_tool({"convert", "-size", "60x30", "xc:#0000ff", jpeg_file.string()});
  auto jpeg = ImageSource::from_file(jpeg_file);
  EXPECT_EQ(jpeg->format(), ImageFormat::jpeg);
  EXPECT_EQ(jpeg->pixel_width(), 60);
  EXPECT_EQ(jpeg->pixel_height(), 30);

  DocumentSpec spec;
  spec.first_page.margins = {50, 50, 50, 50};
  TableSpec t;
  t.column_widths = {200, 200};
  t.align = HAlign::left;
  t.rows = {{image_in_box(png, 100, 100), image(jpeg, 120, 60)}};
  // Zero padding and top alignment put each image at its cell's top-left corner: the PNG at page x
  // 50, the JPEG at x 250 (50 plus the 200-point first column), both from y 50.
  t.style.padding(CellRange::all(), {0, 0, 0, 0}).valign(CellRange::all(), VAlign::top);
  auto file = testing::render_to_file("images.pdf", spec, {table(std::move(t))});
  testing::PageImage page(file, 1);
  // The 40×20 PNG fits the 100×100 box without growing, so it covers x 50 to 90. Point 70 is red
  // and point 95 is blank.
  EXPECT_EQ(page.at(70, 60), Color::hex("#ff0000"));
  EXPECT_EQ(page.at(95, 60), kWhite);  // 40 points wide, not enlarged
  // JPEG is lossy, so the blue is checked by thresholds, not equality. y 115 lies below the
  // image's 60-point height, which ends at 110.
  Color blue = page.at(300, 100);
  EXPECT_LT(blue.r, 20);
  EXPECT_GT(blue.b, 230);
  EXPECT_EQ(page.at(300, 115), kWhite);
  // The JPEG is embedded as it is.
  std::string list = testing::run_tool({"pdfimages", "-list", file.string()});
  // pdfimages lists jpeg as the stored encoding, showing the file's data was embedded rather than
  // re-encoded.
  EXPECT_NE(list.find("jpeg"), std::string::npos) << list;
}

TEST_F(ImageTest, AReplacedFileShowsItsNewPixels) {
  DocumentSpec spec;
  spec.first_page.margins = {50, 50, 50, 50};
  auto file = dir_ / "logo.png";
  // The same path is rewritten red, green, then red again. Each rendering must show the colour the
  // file holds at that moment, at a point inside the 40×20 image placed at the margins.
  for (Color c : {Color::hex("#ff0000"), Color::hex("#00ff00"), Color::hex("#ff0000")}) {
    write_png(file, 40, 20, c);
    auto out = testing::render_to_file("logo.pdf", spec,
                                       {image(ImageSource::from_file(file), 40, 20, HAlign::left)});
    testing::PageImage page(out, 1);
    EXPECT_EQ(page.at(60, 60), c);
  }
}

std::string file_bytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  // Reads the whole file in binary mode so no byte is translated.
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void write_bytes(const std::filesystem::path& file, const std::string& bytes) {
  std::ofstream(file, std::ios::binary) << bytes;
}

// Every image that cannot be used fails when it is loaded, as an ImageError,
// so that a caller can leave it out instead of failing the whole rendering.
TEST_F(ImageTest, ImagesThatCannotBeDecodedFailWhenLoaded) {
  std::string png = file_bytes(write_png(dir_ / "whole.png", 64, 48, Color::hex("#336699")));
  auto jpeg_file = dir_ / "whole.jpg";
  // A plasma fill gives the JPEG varied content, so a garbled middle spoils real image data.
  testing::run_tool({"convert", "-size", "64x48", "plasma:", "-quality", "90", jpeg_file.string()});
  std::string jpeg = file_bytes(jpeg_file);
  ASSERT_EQ(ImageSource::from_bytes(jpeg, "whole.jpg")->format(), ImageFormat::jpeg);

  std::string jpeg_garbled = jpeg;
  // Sixty-four bytes from the middle are overwritten with 0xff.
  for (std::size_t i = jpeg.size() / 2; i < jpeg.size() / 2 + 64; ++i) jpeg_garbled[i] = '\xff';
  std::string png_garbled = png;
  // XOR with 0x5a corrupts everything past byte 40 except the last 20 bytes. The 8-byte signature
  // and 25-byte header chunk that start a PNG stay intact, so only decoding can detect the damage.
  for (std::size_t i = 40; i < png.size() - 20; ++i) png_garbled[i] ^= 0x5a;
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"text.png", "not an image"},
      {"truncated.png", png.substr(0, png.size() / 2)},
      {"garbled.png", png_garbled},
      {"header_only.png",
       std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x10\0\0\0\x10\x08\x02\0\0\0", 29) +
           "garbage"},
      {"truncated.jpg", jpeg.substr(0, jpeg.size() * 2 / 3)},
      {"garbled.jpg", jpeg_garbled},
  };
  for (const auto& c : cases) {
    write_bytes(dir_ / c.name, c.bytes);
    // Both the file and the in-memory entry points must reject each case with ImageError.
    EXPECT_THROW(ImageSource::from_file(dir_ / c.name), ImageError) << c.name;
    EXPECT_THROW(ImageSource::from_bytes(c.bytes, c.name), ImageError) << c.name;
  }
  EXPECT_THROW(ImageSource::from_file(dir_ / "missing.png"), ImageError);
  std::filesystem::create_directories(dir_ / "folder.png");
  // A missing path and a directory named like a PNG fail the same way as bad data.
  EXPECT_THROW(ImageSource::from_file(dir_ / "folder.png"), ImageError);
}

}  // namespace
}  // namespace tarvelo::pdf
