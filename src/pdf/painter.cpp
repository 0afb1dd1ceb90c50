// Batched text and immediate graphics on a cairo context.
#include "pdf/painter.h"

#include <cstdlib>
#include <cstring>

#include "pdf/errors.h"
#include "pdf/image.h"
#include "pdf/image_pixels.h"

namespace tarvelo::pdf {
namespace {

// Builds the cairo surface for one image. For PNG it wraps the shared decoded pixels and sets
// `pixels`. For JPEG it creates an empty RGB24 surface of the image's pixel size and attaches the
// original file bytes as JPEG mime data. Any failure throws ImageError after the surface is
// destroyed.
cairo_surface_t* surface_for(const ImageSource& image,
                             std::shared_ptr<const DecodedImage>& pixels) {
  cairo_surface_t* surface = nullptr;
  if (image.format() == ImageFormat::png) {
    pixels = image.decoded();
    // cairo only reads a source surface, so the shared pixels are not copied;
    // the surface holds them for as long as cairo holds the surface (the
    // document may write them out when the page ends or the file is finished).
    surface = cairo_image_surface_create_for_data(const_cast<unsigned char*>(pixels->data.data()),
                                                  pixels->format, pixels->width, pixels->height,
                                                  pixels->stride);
    // The key is identified by its address, so one static key serves the user data of every
    // surface.
    static cairo_user_data_key_t key;
    auto* hold = new std::shared_ptr<const DecodedImage>(pixels);
    if (cairo_surface_set_user_data(surface, &key, hold, [](void* p) {
          delete static_cast<std::shared_ptr<const DecodedImage>*>(p);
        }) != CAIRO_STATUS_SUCCESS) {
      // Cairo did not take the holder, so it will never call the deleter; the pixels stay alive
      // through `pixels`, which the caller stores next to the surface.
      delete hold;
    }
  } else {
    // The PDF keeps the JPEG data as it is; the pixels are never used.
    surface =
        cairo_image_surface_create(CAIRO_FORMAT_RGB24, image.pixel_width(), image.pixel_height());
    if (cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS) {
      // The copy is handed to cairo with std::free as its destroy function, so cairo frees it when
      // it drops the mime data.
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
  // One check covers both branches, including a failed create_for_data in the PNG branch.
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    std::string reason = cairo_status_to_string(cairo_surface_status(surface));
    cairo_surface_destroy(surface);
    throw ImageError("image cannot be decoded (" + reason + "): " + image.what());
  }
  return surface;
}

}  // namespace

Painter::~Painter() {
  // Dropping the cached surfaces here runs the PNG user-data deleter once cairo releases each
  // surface.
  for (auto& [source, image] : images_) cairo_surface_destroy(image.surface);
}

// Returns the glyph list for this font and colour. It tries the batch used last first, because
// consecutive glyphs usually share both. Otherwise it searches every batch, and it opens a new one
// only if none matches. Batches keep their first-use order, which is the order they are drawn in
// at the end of the page. A later call that opens a batch may reallocate `batches_`, so a returned
// reference is only good until then.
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
  // An empty or negative box draws nothing and decodes nothing.
  if (w <= 0 || h <= 0) return;
  // The cache is keyed by the source's address, so an image drawn many times in one rendering is
  // decoded once.
  auto found = images_.find(&image);
  if (found == images_.end()) {
    Image decoded;
    decoded.surface = surface_for(image, decoded.pixels);
    found = images_.emplace(&image, std::move(decoded)).first;
  }
  cairo_surface_t* surface = found->second.surface;
  cairo_save(cr_);
  cairo_translate(cr_, x, y);
  // Maps image pixels onto the box. For example, 400 px drawn into 100 pt gives a scale of 0.25,
  // so the pixel-sized rectangle below fills exactly w by h.
  cairo_scale(cr_, w / image.pixel_width(), h / image.pixel_height());
  cairo_set_source_surface(cr_, surface, 0, 0);
  cairo_pattern_set_filter(cairo_get_source(cr_), CAIRO_FILTER_GOOD);
  cairo_rectangle(cr_, 0, 0, image.pixel_width(), image.pixel_height());
  cairo_fill(cr_);
  // Restoring undoes the transform and the image source, so later fills are not scaled and use
  // their own colour.
  cairo_restore(cr_);
}

void Painter::finish_page() {
  // Queued text is drawn over everything the page has drawn so far. The glyph lists are cleared
  // but the batches are kept, so `last_` stays in range and their capacity is reused on the next
  // page.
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
