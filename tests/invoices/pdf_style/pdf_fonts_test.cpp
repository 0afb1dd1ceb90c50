// The font check on every registration, with its Latvian message.
#include "invoices/pdf_style/pdf_fonts.h"

#include <gtest/gtest.h>

#include <functional>
#include <utility>

#include "invoices/pdf_style/pdf_errors.h"
#include "invoices/pdf_style/pdf_style_profile.h"
#include "invoices/pdf_style/pdf_styles.h"
#include "invoices/pdf_style/pdf_user_text.h"
#include "pdf/document.h"
#include "test_dirs.h"

namespace tarvelo::invoices {
namespace {

// Source copies of the two font files; every test works on copies in its own directory, never on
// these.
const std::filesystem::path kFonts = std::filesystem::path(TARVELO_SOURCE_APP_DIR) / "static/fonts";

class PdfFontsTest : public ::testing::Test {
 protected:
  // The fonts are copied, so that a test may delete one; the registry starts
  // and ends empty, so no other test keeps a deleted file.
  void SetUp() override {
    // Clearing the registry first means the is_font_registered checks below see only what this
    // test registered.
    pdf::detail::reset_fonts_for_testing();
    dir_ = testing::fresh_test_dir("fonts");
    for (auto name : {PDF_FONT_REGULAR_FILE, PDF_FONT_BOLD_FILE}) {
      std::filesystem::copy_file(kFonts / name, dir_ / name);
    }
  }
  void TearDown() override { pdf::detail::reset_fonts_for_testing(); }

  // Passes only when the call throws InvoicePdfValidationError with exactly this text. A call that
  // returns normally is recorded as a failure, and any other exception type escapes and fails the
  // test.
  void expect_font_message(const std::function<void()>& call) {
    try {
      call();
      ADD_FAILURE() << "no error";
    } catch (const InvoicePdfValidationError& e) {
      EXPECT_STREQ(e.what(),
                   "PDF fonti nav atrasti. Ievieto LiberationSans-Regular.ttf un "
                   "LiberationSans-Bold.ttf mapē app/static/fonts/.");
    }
  }

  std::filesystem::path dir_;
};

TEST_F(PdfFontsTest, AFontDeletedAfterARenderingStopsTheNext) {
  PdfStyleProfile profile = invoice_pdf_style_profile("classic_latvian");
  // Building the styles registers both fonts from the copied directory, which the two checks below
  // confirm.
  pdf::StyleSheet styles = build_pdf_styles(profile, dir_);
  EXPECT_TRUE(pdf::is_font_registered(PDF_FONT_REGULAR));
  EXPECT_TRUE(pdf::is_font_registered(PDF_FONT_BOLD));
  pdf::RenderedPdf first =
      pdf::render_pdf({}, {pdf_paragraph("<b>Rēķins</b> Nr. 1", styles.at("LvNormal"))});
  EXPECT_EQ(first.page_count, 1);

  // With the bold file gone after a successful registration and render, both register_fonts and
  // build_pdf_styles must still refuse. The earlier registration does not excuse a missing file.
  std::filesystem::remove(dir_ / PDF_FONT_BOLD_FILE);
  expect_font_message([&] { register_fonts(dir_); });
  expect_font_message([&] { build_pdf_styles(profile, dir_); });
}

TEST_F(PdfFontsTest, EitherMissingFileRefusesTheFirstRegistration) {
  std::pair<std::string_view, std::string_view> present_missing[] = {
      {PDF_FONT_REGULAR_FILE, PDF_FONT_BOLD_FILE}, {PDF_FONT_BOLD_FILE, PDF_FONT_REGULAR_FILE}};
  // Each pair leaves one font file in a fresh directory named after the missing one. The regular
  // font must stay unregistered even when the regular file is the one present, so nothing is
  // registered before both files are found.
  for (auto [present, missing] : present_missing) {
    auto dir = testing::fresh_test_dir(std::string(missing));
    std::filesystem::copy_file(kFonts / present, dir / present);
    expect_font_message([&] { register_fonts(dir); });
    EXPECT_FALSE(pdf::is_font_registered(PDF_FONT_REGULAR)) << missing;
  }
}

}  // namespace
}  // namespace tarvelo::invoices
