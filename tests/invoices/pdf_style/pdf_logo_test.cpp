// The logo block: fits its box without growing, and every logo that cannot
// be drawn gives no block (logged where something is wrong with it).
#include "invoices/pdf_style/pdf_logo.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <fstream>
#include <mutex>

#include "core/logger.h"
#include "pdf/pdf_tools.h"
#include "pdf/table.h"
#include "support/logging.h"

namespace tarvelo::invoices {
namespace {

// Log handler that collects every emitted line into one string. The mutex guards the string
// between emit and the test reading text().
class CapturedLog : public support::Handler {
 public:
  // At Debug level the capture catches a logo failure whatever level it is logged at.
  CapturedLog() : support::Handler(support::LogLevel::Debug) {}
  std::string text() {
    std::lock_guard lock(mu_);
    return text_;
  }

 protected:
  void emit(std::string_view line) override {
    std::lock_guard lock(mu_);
    text_ += line;
  }

 private:
  std::mutex mu_;
  std::string text_;
};

// Writes an opaque, solid red w×h PNG with cairo; RGB24 carries no alpha channel.
void write_png(const std::filesystem::path& file, int w, int h) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
  cairo_t* cr = cairo_create(s);
  cairo_set_source_rgb(cr, 1, 0, 0);
  cairo_paint(cr);
  cairo_destroy(cr);
  cairo_surface_write_to_png(s, file.c_str());
  cairo_surface_destroy(s);
}

class PdfLogoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    pdf::testing::register_test_fonts();
    media_ = pdf::testing::test_dir() / "media";
    std::filesystem::create_directories(media_ / "company_logos");
    // The handler is added for each test and removed in TearDown, so lines from one test never
    // reach another's capture.
    log_ = std::make_shared<CapturedLog>();
    core::application_logger().add_handler(log_);
  }
  void TearDown() override { core::application_logger().remove_handler(log_); }

  // The logo drawn at the page's top-left corner (30 pt margins).
  pdf::testing::PageImage draw(const pdf::Block& logo) {
    pdf::DocumentSpec spec;
    spec.first_page.margins = {30, 30, 30, 30};
    pdf::TableSpec t;
    t.column_widths = {300};
    t.align = pdf::HAlign::left;
    t.rows = {{logo}};
    // Zero padding and top alignment put the logo's top-left corner exactly on the margin corner,
    // which the pixel coordinates below rely on.
    t.style.padding(pdf::CellRange::all(), {0, 0, 0, 0})
        .valign(pdf::CellRange::all(), pdf::VAlign::top);
    return pdf::testing::PageImage(
        pdf::testing::render_to_file("logo.pdf", spec, {pdf::table(std::move(t))}), 1);
  }

  std::filesystem::path media_;
  std::shared_ptr<CapturedLog> log_;
};

TEST_F(PdfLogoTest, FitsTheBoxAndIsNeverEnlarged) {
  write_png(media_ / "company_logos/wide.png", 300, 100);
  write_png(media_ / "company_logos/small.png", 80, 40);
  // The drawn size shows as the last red pixel inside and white just beyond.
  struct Case {
    const char* file;
    double box_width, box_height, width, height;
  } cases[] = {
      {"wide.png", pdf::mm(50), pdf::mm(22), 141.7, 47.2},  // the width decides
      {"small.png", pdf::mm(50), pdf::mm(22), 80, 40},      // natural size, not enlarged
      {"wide.png", pdf::mm(42), pdf::mm(18), 119.1, 39.7},
  };
  // The smaller of the two scale ratios is used, capped at 1. For wide.png in a 141.7×62.4 pt box,
  // the ratios are 141.7/300≈0.472 and 62.4/100=0.624, giving 141.7×47.2. small.png already fits,
  // so it stays 80×40. In 42×18 mm, 119.1/300≈0.397 gives 119.1×39.7.
  for (const auto& c : cases) {
    auto logo =
        logo_flowable(media_, std::string("company_logos/") + c.file, c.box_width, c.box_height);
    ASSERT_TRUE(logo.has_value()) << c.file;
    auto page = draw(*logo);
    // The red sample sits 3 pt inside the far corner, and the white samples sit 1.2 pt past the
    // right and bottom edges. This leaves room for edge antialiasing and rounding of the expected
    // sizes.
    EXPECT_EQ(page.at(30 + c.width - 3, 30 + c.height - 3), (pdf::Color{255, 0, 0})) << c.file;
    EXPECT_EQ(page.at(30 + c.width + 1.2, 30 + c.height / 2), pdf::kWhite) << c.file;
    EXPECT_EQ(page.at(30 + c.width / 2, 30 + c.height + 1.2), pdf::kWhite) << c.file;
  }
  // A logo that draws correctly must produce no log output at all.
  EXPECT_EQ(log_->text(), "");
}

TEST_F(PdfLogoTest, ALogoThatCannotBeDrawnGivesNothing) {
  write_png(media_ / "company_logos/whole.png", 60, 30);
  {
    // The truncated file holds the first half of a valid PNG's bytes.
    std::ifstream in(media_ / "company_logos/whole.png", std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::ofstream(media_ / "company_logos/truncated.png", std::ios::binary)
        << bytes.substr(0, bytes.size() / 2);
  }
  std::ofstream(media_ / "company_logos/text.png") << "no picture";
  std::filesystem::create_directories(media_ / "company_logos/folder.png");
  write_png(media_.parent_path() / "outside.png", 60, 30);

  // An empty path and a missing file give nothing silently. A broken or non-image file, a
  // directory, and a path that climbs out of the media directory through .. each give nothing and
  // are logged.
  struct Case {
    const char* stored;
    bool logged;
  } cases[] = {
      {"", false},
      {"company_logos/gone.png", false},
      {"company_logos/truncated.png", true},
      {"company_logos/text.png", true},
      {"company_logos/folder.png", true},
      {"../outside.png", true},
      {"company_logos/../../outside.png", true},
  };
  for (const auto& c : cases) {
    std::string before = log_->text();
    EXPECT_FALSE(logo_flowable(media_, c.stored).has_value()) << c.stored;
    EXPECT_EQ(log_->text().size() > before.size(), c.logged) << c.stored << ": " << log_->text();
  }
  // The untouched source PNG still loads, so each refusal above comes from its own defect and not
  // from the setup.
  EXPECT_TRUE(logo_flowable(media_, "company_logos/whole.png").has_value());
}

}  // namespace
}  // namespace tarvelo::invoices
