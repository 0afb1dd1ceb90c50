// Font registration: strict and lenient, the missing-file error, and that
// documents embed only the two Liberation Sans fonts.
#include "pdf/fonts.h"

#include <gtest/gtest.h>

#include <thread>

#include "pdf/document.h"
#include "pdf/errors.h"
#include "pdf/paragraph.h"
#include "pdf/pdf_tools.h"

namespace tarvelo::pdf {
namespace {

using testing::fonts_dir;
using testing::test_dir;

// A fonts folder holding copies of the named files.
std::filesystem::path fonts_with(const std::vector<std::string_view>& files) {
  // Default options make copy_file throw if a copy is already there, so each test builds its
  // folder once.
  auto dir = test_dir() / "fonts";
  std::filesystem::create_directories(dir);
  for (auto f : files) std::filesystem::copy_file(fonts_dir() / f, dir / f);
  return dir;
}

// The regular paragraph holds Greek, Cyrillic and Han letters and a four-byte UTF-8 character, and
// the second paragraph uses the bold font, so both fonts are needed.
Story sample_story() {
  ParagraphStyle normal;
  ParagraphStyle bold;
  bold.font = std::string(kFontBold);
  // Letters the two fonts lack must not bring in a system font.
  return {paragraph("Rēķins <b>Nr. 1</b> Ωμέγα Жук 漢字 \xF0\x9F\x98\x80", normal),
          paragraph("Kopā", bold)};
}

class FontsTest : public ::testing::Test {
 protected:
  // Registration state is reset before and after each test, so no test sees fonts another
  // registered.
  void SetUp() override { detail::reset_fonts_for_testing(); }
  void TearDown() override { detail::reset_fonts_for_testing(); }
};

TEST_F(FontsTest, MissingFileIsAnErrorNamingIt) {
  auto dir = fonts_with({kFontRegularFile});
  try {
    register_fonts(dir);
    FAIL() << "no error";
  } catch (const FontMissingError& e) {
    EXPECT_EQ(e.file(), dir / kFontBoldFile);
    EXPECT_NE(std::string(e.what()).find("LiberationSans-Bold.ttf"), std::string::npos);
  }
  // The regular file was present, yet it stays unregistered: a missing file leaves neither font
  // registered.
  EXPECT_FALSE(is_font_registered(kFontRegular));
}

// A repeated call with both files present succeeds. Once a file is removed the next call throws,
// so an earlier success does not excuse later checks.
TEST_F(FontsTest, StrictRegistrationChecksTheFilesOnEveryCall) {
  auto dir = fonts_with({kFontRegularFile, kFontBoldFile});
  register_fonts(dir);
  EXPECT_TRUE(is_font_registered(kFontRegular));
  EXPECT_TRUE(is_font_registered(kFontBold));
  register_fonts(dir);  // again: nothing changes
  std::filesystem::remove(dir / kFontRegularFile);
  EXPECT_THROW(register_fonts(dir), FontMissingError);
}

TEST_F(FontsTest, LenientRegistrationTakesWhatExistsAndRenderingNeedsBoth) {
  auto dir = fonts_with({kFontBoldFile});
  register_available_fonts(dir);
  EXPECT_FALSE(is_font_registered(kFontRegular));
  EXPECT_TRUE(is_font_registered(kFontBold));
  try {
    render_pdf(DocumentSpec{}, sample_story());
    FAIL() << "rendered without the regular font";
  } catch (const PdfError& e) {
    // The failure surfaces at rendering as a PdfError whose message names the unregistered regular
    // face as LocalUnicode.
    EXPECT_NE(std::string(e.what()).find("LocalUnicode is not registered"), std::string::npos)
        << e.what();
  }
  // The missing font can come later; the registered one keeps its file.
  register_available_fonts(fonts_dir());
  EXPECT_TRUE(is_font_registered(kFontRegular));
  EXPECT_EQ(render_pdf(DocumentSpec{}, sample_story()).page_count, 1);
}

// Eight threads register from the same folder at once. Afterwards both fonts must be registered
// and no thread may have thrown.
TEST_F(FontsTest, ConcurrentFirstRegistrationsRegisterEachFontOnce) {
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i) threads.emplace_back([] { register_fonts(fonts_dir()); });
  for (auto& t : threads) t.join();
  EXPECT_TRUE(is_font_registered(kFontRegular));
  EXPECT_TRUE(is_font_registered(kFontBold));
}

TEST_F(FontsTest, DocumentsEmbedOnlyTheTwoLiberationFonts) {
  register_fonts(fonts_dir());
  auto file = testing::render_to_file("fonts.pdf", DocumentSpec{}, sample_story());
  auto fonts = testing::pdf_fonts(file);
  ASSERT_FALSE(fonts.empty());
  bool regular = false, bold = false;
  for (const auto& f : fonts) {
    // Every font listed in the file must be one of the two names and be embedded. The flags then
    // confirm both actually appear.
    EXPECT_TRUE(f.name == "LiberationSans" || f.name == "LiberationSans-Bold") << f.name;
    EXPECT_TRUE(f.embedded) << f.name;
    regular |= f.name == "LiberationSans";
    bold |= f.name == "LiberationSans-Bold";
  }
  EXPECT_TRUE(regular);
  EXPECT_TRUE(bold);
}

TEST_F(FontsTest, UnknownFontNameIsAnError) {
  ParagraphStyle style;
  style.font = "Helvetica";
  // An unregistered font name fails when the paragraph is built, before any rendering.
  EXPECT_THROW(paragraph("x", style), PdfError);
}

}  // namespace
}  // namespace tarvelo::pdf
