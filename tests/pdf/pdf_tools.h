// Test helpers: fonts, a folder per test, rendering to a file, and the
// poppler tools (pdftotext, pdfinfo, pdffonts) run as subprocesses.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "pdf/color.h"
#include "pdf/document.h"

typedef struct _cairo_surface cairo_surface_t;

namespace tarvelo::pdf::testing {

// The application's font folder (copied there by the build).
std::filesystem::path fonts_dir();
void register_test_fonts();

// The running test's folder under <build>/test-homes/pdf/, emptied on the
// test's first call.
std::filesystem::path test_dir();

// Renders `story` into test_dir()/name and returns the file.
std::filesystem::path render_to_file(const std::string& name, const DocumentSpec& spec,
                                     const Story& story);

// Runs argv[0] with the arguments (no shell) and returns its standard output;
// fails the test when it does not exit with 0.
std::string run_tool(const std::vector<std::string>& argv);

// pdftotext of each page, in reading order (pages split at form feeds).
std::vector<std::string> page_texts(const std::filesystem::path& pdf);
// pdftotext of the whole file, with the layout kept (-layout).
std::string layout_text(const std::filesystem::path& pdf);

struct FontRow {
  std::string name;  // without the subset prefix
  bool embedded = false;
};
std::vector<FontRow> pdf_fonts(const std::filesystem::path& pdf);

// The value of one pdfinfo field ("Title", "Pages", ...), trimmed.
std::string pdf_info(const std::filesystem::path& pdf, const std::string& field);

// Words with their boxes from pdftotext -bbox (points, y down from the page top).
struct Word {
  std::string text;
  double x_min, y_min, x_max, y_max;
  int page;
};
std::vector<Word> pdf_words(const std::filesystem::path& pdf);

// Page `page` (from 1) rasterised by pdftoppm, by default at 72 dpi, so one
// pixel is one point; a finer `dpi` for checks of small gaps.
class PageImage {
 public:
  PageImage(const std::filesystem::path& pdf, int page, int dpi = 72);
  ~PageImage();
  PageImage(const PageImage&) = delete;
  PageImage& operator=(const PageImage&) = delete;
  // The colour at (x, y) points from the page's top-left corner.
  Color at(double x, double y) const;
  // The size of one pixel in points: 72 / dpi.
  double pixel() const { return 72.0 / dpi_; }

 private:
  cairo_surface_t* surface_ = nullptr;
  int dpi_ = 72;
};

// How often `needle` occurs in `text`.
int count(const std::string& text, const std::string& needle);

}  // namespace tarvelo::pdf::testing
