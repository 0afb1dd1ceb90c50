// The logo checks and the re-encoding, on images made here: the stored PNG's
// size, colour type and chunks are read back from the file itself, and
// ImageMagick's identify reads the stored file as an outside viewer would.
#include "companies/logo.h"

#include <gmock/gmock.h>
#include <vips/vips8>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "pdf/pdf_tools.h"

namespace tarvelo::companies {
namespace {

using vips::VImage;

std::string encode(VImage image, const char* suffix, vips::VOption* options = nullptr) {
  void* buffer = nullptr;
  std::size_t size = 0;
  image.write_to_buffer(suffix, &buffer, &size, options);
  std::string out(static_cast<const char*>(buffer), size);
  g_free(buffer);
  return out;
}

// A w x h image with a gradient, so resampling has something to do.
VImage gradient(int width, int height, int bands) {
  VImage x = VImage::xyz(width, height).extract_band(0);
  VImage band = (x * (255.0 / std::max(1, width - 1))).cast(VIPS_FORMAT_UCHAR);
  std::vector<VImage> planes(bands, band);
  return VImage::bandjoin(planes).copy(
      VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
}

// A JPEG with an EXIF block carrying the orientation and a camera make.
std::string jpeg_with_exif(int width, int height, int orientation) {
  std::string jpeg = encode(gradient(width, height, 3), ".jpg");
  std::string tiff("MM\0*\0\0\0\x08", 8);
  auto u16 = [](int v) { return std::string{char(v >> 8), char(v & 0xff)}; };
  auto u32 = [](std::uint32_t v) {
    return std::string{char(v >> 24), char(v >> 16 & 0xff), char(v >> 8 & 0xff), char(v & 0xff)};
  };
  // IFD0 with two entries: Make (ASCII, at offset 38) and Orientation.
  tiff += u16(2);
  tiff += u16(0x010f) + u16(2) + u32(8) + u32(38);
  tiff += u16(0x0112) + u16(3) + u32(1) + u16(orientation) + u16(0);
  tiff += u32(0);
  tiff += std::string("SECRETCAM\0", 10).substr(0, 8);
  std::string app1 = std::string("Exif\0\0", 6) + tiff;
  std::string segment = "\xFF\xE1" + u16(int(app1.size()) + 2) + app1;
  return jpeg.substr(0, 2) + segment + jpeg.substr(2);
}

// A PNG chunk: length, type, data and the CRC over type and data.
std::string png_chunk(const std::string& type, const std::string& data) {
  std::uint32_t crc = 0xffffffffu;
  for (char c : type + data) {
    crc ^= static_cast<unsigned char>(c);
    for (int k = 0; k < 8; ++k) crc = crc & 1 ? 0xedb88320u ^ (crc >> 1) : crc >> 1;
  }
  crc ^= 0xffffffffu;
  auto be32 = [](std::uint32_t v) {
    return std::string{char(v >> 24), char(v >> 16 & 0xff), char(v >> 8 & 0xff), char(v & 0xff)};
  };
  return be32(std::uint32_t(data.size())) + type + data + be32(crc);
}

struct PngFacts {
  std::uint32_t width = 0, height = 0;
  int colour_type = -1;
  std::vector<std::string> chunks;
};

std::optional<PngFacts> read_png(const std::string& bytes) {
  if (bytes.compare(0, 8, std::string("\x89PNG\r\n\x1a\n", 8)) != 0) return std::nullopt;
  auto be32 = [&](std::size_t at) {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v = v << 8 | static_cast<unsigned char>(bytes[at + i]);
    return v;
  };
  PngFacts facts;
  for (std::size_t at = 8; at + 8 <= bytes.size();) {
    std::uint32_t length = be32(at);
    std::string type = bytes.substr(at + 4, 4);
    facts.chunks.push_back(type);
    if (type == "IHDR") {
      facts.width = be32(at + 8);
      facts.height = be32(at + 12);
      facts.colour_type = static_cast<unsigned char>(bytes[at + 8 + 9]);
    }
    at += 12 + length;
  }
  return facts;
}

// What ImageMagick's identify reads from the PNG bytes (written to a file
// first): "<format> <w>x<h> <PNG colour type>", then any EXIF properties.
std::string identify(const std::string& png, const std::string& name) {
  const std::filesystem::path file = pdf::testing::test_dir() / name;
  std::ofstream(file, std::ios::binary) << png;
  return pdf::testing::run_tool(
      {"identify", "-format", "%m %wx%h %[png:IHDR.color-type-orig]|%[exif:*]", file.string()});
}

framework::UploadedFile upload(std::string name, std::string type, std::string content) {
  return {"logo", std::move(name), std::move(type), std::move(content)};
}

std::string logo_error(const std::function<void()>& f) {
  try {
    f();
  } catch (const LogoError& e) {
    return e.what();
  }
  return "";
}

class LogoTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_EQ(VIPS_INIT("logo-test"), 0); }
};

TEST_F(LogoTest, UploadChecksRefuseInTheirOrder) {
  const std::string png = encode(gradient(20, 10, 3), ".png");
  const std::string jpeg = encode(gradient(20, 10, 3), ".jpg");
  struct Case {
    framework::UploadedFile file;
    std::string error;
  };
  const std::string big_jpeg = jpeg + std::string(MAX_LOGO_SIZE_BYTES + 1 - jpeg.size(), '\0');
  const Case cases[] = {
      {upload("logo.png", "image/png", png), ""},
      {upload("LOGO.JPEG", "", jpeg), ""},  // no declared type: not checked
      {upload("", "", ""), ""},             // nothing uploaded
      {upload("logo.svg", "image/svg+xml", "<svg xmlns='http://www.w3.org/2000/svg'/>"),
       "Logo failam jābūt JPG, PNG vai WEBP attēlam. SVG un izpildāmie faili nav atļauti."},
      {upload("logo.exe", "image/png", png),
       "Logo failam jābūt JPG, PNG vai WEBP attēlam. SVG un izpildāmie faili nav atļauti."},
      {upload("logo.png", "image/gif", png), "Logo faila MIME tips nav atļauts."},
      {upload("logo.jpg", "image/jpeg", big_jpeg), "Logo fails nedrīkst pārsniegt 2 MB."},
      {upload("logo.png", "image/png", "not an image at all"),
       "Augšupielādētais fails nav derīgs attēls."},
      // A GIF under a PNG name is none of the three formats.
      {upload("logo.png", "image/png", "GIF89a\x01\x00\x01\x00\x80\x00\x00"),
       "Augšupielādētais fails nav derīgs attēls."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file.filename + " " + c.file.content_type);
    EXPECT_EQ(logo_error([&] { validate_logo_file(c.file); }), c.error);
  }
  EXPECT_EQ(big_jpeg.size(), 2097153u);
}

TEST_F(LogoTest, LargeJpegWithExifBecomesAnRgbPngWithinTheLimitAndWithoutMetadata) {
  const std::string jpeg = jpeg_with_exif(2400, 600, 1);
  ASSERT_NE(jpeg.find("SECRETCA"), std::string::npos);
  framework::UploadedFile in = upload("photo.JPG", "image/jpeg", jpeg);
  ASSERT_EQ(logo_error([&] { validate_logo_file(in); }), "");
  framework::UploadedFile out = sanitize_logo_upload(in);

  EXPECT_TRUE(std::regex_match(out.filename, std::regex("company_logo_[0-9a-f]{32}\\.png")))
      << out.filename;
  EXPECT_EQ(out.filename[13 + 12], '4');  // a version 4 UUID
  EXPECT_NE(out.filename, sanitize_logo_upload(in).filename);
  EXPECT_EQ(out.content_type, "image/png");
  auto png = read_png(out.content);
  ASSERT_TRUE(png);
  EXPECT_EQ(png->width, 1200u);
  EXPECT_EQ(png->height, 300u);
  EXPECT_EQ(png->colour_type, 2);  // RGB
  for (const char* chunk : {"eXIf", "iCCP", "tEXt", "zTXt", "iTXt"})
    EXPECT_EQ(std::count(png->chunks.begin(), png->chunks.end(), chunk), 0) << chunk;
  EXPECT_EQ(out.content.find("SECRETCA"), std::string::npos);
  EXPECT_EQ(out.content.find("Exif"), std::string::npos);
  // PNG colour type 2 is RGB; no EXIF property is left.
  EXPECT_EQ(identify(out.content, "large.png"), "PNG 1200x300 2|");
  // The stored file passes the upload checks again.
  EXPECT_EQ(logo_error([&] { validate_logo_file(out); }), "");
}

TEST_F(LogoTest, ExifOrientationTurnsTheImageUpright) {
  auto png =
      read_png(sanitize_logo_upload(upload("p.jpg", "", jpeg_with_exif(400, 100, 6))).content);
  ASSERT_TRUE(png);
  EXPECT_EQ(png->width, 100u);
  EXPECT_EQ(png->height, 400u);
}

TEST_F(LogoTest, ColourModes) {
  // An alpha channel that is fully opaque is dropped.
  VImage opaque = gradient(100, 100, 3).bandjoin_const({255});
  auto png = read_png(sanitize_logo_upload(upload("a.png", "", encode(opaque, ".png"))).content);
  ASSERT_TRUE(png);
  EXPECT_EQ(png->colour_type, 2);
  EXPECT_EQ(png->width, 100u);

  // Some transparency keeps it, as RGBA.
  VImage alpha = gradient(100, 100, 3).bandjoin(gradient(100, 100, 1));
  png = read_png(sanitize_logo_upload(upload("b.png", "", encode(alpha, ".png"))).content);
  EXPECT_EQ(png->colour_type, 6);

  // A palette image with a transparent colour becomes RGBA.
  std::string palette = encode(alpha, ".png", VImage::option()->set("palette", true));
  ASSERT_TRUE(png_palette_declares_transparency(palette));
  const std::string rgba = sanitize_logo_upload(upload("c.png", "", palette)).content;
  png = read_png(rgba);
  EXPECT_EQ(png->colour_type, 6);
  EXPECT_EQ(identify(rgba, "palette.png"), "PNG 100x100 6|");

  // Grey becomes RGB.
  VImage grey =
      gradient(50, 20, 1).copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_B_W));
  png = read_png(sanitize_logo_upload(upload("d.png", "", encode(grey, ".png"))).content);
  EXPECT_EQ(png->colour_type, 2);
  EXPECT_FALSE(png_palette_declares_transparency(encode(opaque, ".png")));
}

TEST_F(LogoTest, DimensionsAreCheckedFromTheHeaderBeforeDecoding) {
  EXPECT_EQ(logo_error([&] {
              sanitize_logo_upload(upload("w.png", "", encode(gradient(3001, 10, 3), ".png")));
            }),
            "Logo attēla dimensijas nedrīkst pārsniegt 3000x3000 px.");
  EXPECT_EQ(logo_error([] { validate_logo_dimensions(0, 10); }),
            "Logo attēla dimensijas nav derīgas.");
  EXPECT_EQ(logo_error([] { validate_logo_dimensions(3000, 3000); }), "");

  // A tiny file that declares a huge canvas: the header alone refuses it.
  std::string png = encode(gradient(10, 10, 3), ".png");
  std::string ihdr = png.substr(16, 13);
  const char huge[4] = {0, 0, char(0x75), char(0x30)};  // 30000
  ihdr.replace(0, 4, huge, 4);
  ihdr.replace(4, 4, huge, 4);
  png.replace(8, 25, png_chunk("IHDR", ihdr));
  EXPECT_EQ(logo_error([&] { sanitize_logo_upload(upload("h.png", "", png)); }),
            "Logo attēla dimensijas nedrīkst pārsniegt 3000x3000 px.");
}

TEST_F(LogoTest, PngChunksBeforeTheImageDataMustFitInTheFile) {
  // A text chunk between the header and the pixels: a real file opens and
  // loses it, as it loses all metadata.
  const std::string png = encode(gradient(20, 10, 3), ".png");
  const std::string text =
      png_chunk("tEXt", std::string("Comment\0", 8) + std::string(100000, 'x'));
  const std::string with_text = png.substr(0, 33) + text + png.substr(33);
  EXPECT_EQ(logo_error([&] { validate_logo_file(upload("t.png", "", with_text)); }), "");
  auto stored = read_png(sanitize_logo_upload(upload("t.png", "", with_text)).content);
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->width, 20u);
  EXPECT_EQ(std::count(stored->chunks.begin(), stored->chunks.end(), "tEXt"), 0);

  // The same file, its text chunk declaring 1.3 GB: the image library would
  // set aside that much before finding the file too short. It is refused as
  // no image instead.
  std::string lying = with_text;
  lying.replace(33, 4, "\x4d\x50\x00\x25", 4);
  EXPECT_EQ(logo_error([&] { validate_logo_file(upload("t.png", "", lying)); }),
            "Augšupielādētais fails nav derīgs attēls.");
  EXPECT_EQ(logo_error([&] { sanitize_logo_upload(upload("t.png", "", lying)); }),
            "Augšupielādētais logo nav derīgs attēls.");
}

TEST_F(LogoTest, UndecodableImagesAreRefused) {
  // Files cut short: their header still names a whole image.
  for (const char* suffix : {".jpg", ".png"}) {
    const std::string whole = encode(gradient(2999, 2999, 3), suffix);
    for (std::size_t cut : {std::size_t{60}, whole.size() / 2}) {
      const std::string name = std::string("t") + suffix;
      EXPECT_EQ(logo_error([&] { sanitize_logo_upload(upload(name, "", whole.substr(0, cut))); }),
                "Augšupielādētais logo nav derīgs attēls.")
          << suffix << " cut at " << cut;
    }
  }
  EXPECT_EQ(logo_error([] { sanitize_logo_upload(upload("x.png", "", "junk")); }),
            "Augšupielādētais logo nav derīgs attēls.");
}

}  // namespace
}  // namespace tarvelo::companies
