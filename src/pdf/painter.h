// Internal: drawing onto one cairo PDF surface, page by page.
//
// Text is not drawn at once: glyphs are collected per font and colour and
// drawn in one call per batch when the page ends, which is much faster than
// one call per run. Text therefore always lies above the page's graphics.
// Graphics (fills, strokes, images) are drawn at once, in order.
#pragma once

#include <cairo.h>

#include <memory>
#include <unordered_map>
#include <vector>

#include "pdf/color.h"
#include "pdf/text_engine.h"

namespace tarvelo::pdf {

class ImageSource;
struct DecodedImage;

class Painter {
 public:
  // `cr` must outlive the painter.
  explicit Painter(cairo_t* cr) : cr_(cr) {}
  Painter(const Painter&) = delete;
  Painter& operator=(const Painter&) = delete;
  ~Painter();

  cairo_t* cr() const { return cr_; }

  // Queues one glyph at (x, y), y being its baseline.
  void glyph(const FontInstance& font, Color color, std::uint32_t id, double x, double y) {
    batch(font, color).push_back(cairo_glyph_t{id, x, y});
  }
  std::vector<cairo_glyph_t>& batch(const FontInstance& font, Color color);

  void set_color(Color color) {
    cairo_set_source_rgb(cr_, color.r / 255.0, color.g / 255.0, color.b / 255.0);
  }
  void fill_rect(double x, double y, double w, double h, Color color);

  // Draws `image` scaled into the box; the decoded image is kept for the rendering.
  void draw_image(const ImageSource& image, double x, double y, double w, double h);

  // Draws the queued text and ends the page.
  void finish_page();

 private:
  struct Batch {
    cairo_scaled_font_t* font;
    Color color;
    std::vector<cairo_glyph_t> glyphs;
  };

  cairo_t* cr_;
  std::vector<Batch> batches_;
  std::size_t last_ = 0;
  struct Image {
    cairo_surface_t* surface = nullptr;
    std::shared_ptr<const DecodedImage> pixels;  // for PNG: what `surface` shows
  };
  std::unordered_map<const ImageSource*, Image> images_;
};

}  // namespace tarvelo::pdf
