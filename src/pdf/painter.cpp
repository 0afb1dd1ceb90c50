// Batched text and immediate graphics on a cairo context.
#include "pdf/painter.h"

#include <cstdlib>
#include <cstring>

#include "pdf/errors.h"
#include "pdf/image.h"

namespace tarvelo::pdf {
namespace {

struct ReadCursor {
  const std::string* bytes;
  std::size_t offset;
};

cairo_status_t read_bytes(void* closure, unsigned char* data, unsigned int length) {
  auto* cursor = static_cast<ReadCursor*>(closure);
  if (cursor->offset + length > cursor->bytes->size()) return CAIRO_STATUS_READ_ERROR;
  std::memcpy(data, cursor->bytes->data() + cursor->offset, length);
  cursor->offset += length;
  return CAIRO_STATUS_SUCCESS;
}

cairo_surface_t* decode(const ImageSource& image) {
  cairo_surface_t* surface = nullptr;
  if (image.format() == ImageFormat::png) {
    ReadCursor cursor{&image.bytes(), 0};
    surface = cairo_image_surface_create_from_png_stream(read_bytes, &cursor);
  } else {
    // The PDF keeps the JPEG data as it is; the pixels are never used.
    surface =
        cairo_image_surface_create(CAIRO_FORMAT_RGB24, image.pixel_width(), image.pixel_height());
    if (cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS) {
      auto* copy = static_cast<unsigned char*>(std::malloc(image.bytes().size()));
      if (copy == nullptr) {
        cairo_surface_destroy(surface);
        throw ImageError("out of memory for image " + image.what());
      }
      std::memcpy(copy, image.bytes().data(), image.bytes().size());
      cairo_surface_set_mime_data(surface, CAIRO_MIME_TYPE_JPEG, copy, image.bytes().size(),
                                  std::free, copy);
    }
  }
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    std::string reason = cairo_status_to_string(cairo_surface_status(surface));
    cairo_surface_destroy(surface);
    throw ImageError("image cannot be decoded (" + reason + "): " + image.what());
  }
  return surface;
}

}  // namespace

Painter::~Painter() {
  for (auto& [source, surface] : images_) cairo_surface_destroy(surface);
}

std::vector<cairo_glyph_t>& Painter::batch(const FontInstance& font, Color color) {
  if (last_ < batches_.size() && batches_[last_].font == font.scaled &&
      batches_[last_].color == color) {
    return batches_[last_].glyphs;
  }
  for (std::size_t i = 0; i < batches_.size(); ++i) {
    if (batches_[i].font == font.scaled && batches_[i].color == color) {
      last_ = i;
      return batches_[i].glyphs;
    }
  }
  last_ = batches_.size();
  batches_.push_back(Batch{font.scaled, color, {}});
  batches_.back().glyphs.reserve(1024);
  return batches_.back().glyphs;
}

void Painter::fill_rect(double x, double y, double w, double h, Color color) {
  set_color(color);
  cairo_rectangle(cr_, x, y, w, h);
  cairo_fill(cr_);
}

void Painter::draw_image(const ImageSource& image, double x, double y, double w, double h) {
  if (w <= 0 || h <= 0) return;
  cairo_surface_t*& surface = images_[&image];
  if (surface == nullptr) {
    try {
      surface = decode(image);
    } catch (...) {
      images_.erase(&image);
      throw;
    }
  }
  cairo_save(cr_);
  cairo_translate(cr_, x, y);
  cairo_scale(cr_, w / image.pixel_width(), h / image.pixel_height());
  cairo_set_source_surface(cr_, surface, 0, 0);
  cairo_pattern_set_filter(cairo_get_source(cr_), CAIRO_FILTER_GOOD);
  cairo_rectangle(cr_, 0, 0, image.pixel_width(), image.pixel_height());
  cairo_fill(cr_);
  cairo_restore(cr_);
}

void Painter::finish_page() {
  for (Batch& b : batches_) {
    if (b.glyphs.empty()) continue;
    cairo_set_scaled_font(cr_, b.font);
    set_color(b.color);
    cairo_show_glyphs(cr_, b.glyphs.data(), static_cast<int>(b.glyphs.size()));
    b.glyphs.clear();
  }
  cairo_show_page(cr_);
}

}  // namespace tarvelo::pdf
