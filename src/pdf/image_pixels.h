// Internal: decoded PNG pixels, shared by every rendering that draws the same
// image. A company logo is drawn on every invoice, so its pixels are decoded
// once per process (for the last few distinct images) and only wrapped by
// each rendering's own cairo surface.
#pragma once

#include <cairo.h>

#include <memory>
#include <vector>

namespace tarvelo::pdf {

class ImageSource;

struct DecodedImage {
  int width = 0;
  int height = 0;
  int stride = 0;
  cairo_format_t format = CAIRO_FORMAT_ARGB32;
  std::vector<unsigned char> data;  // never written once decoded
};

// The pixels of a PNG source; throws ImageError when it cannot be decoded.
// Thread-safe; the result stays valid while it is held.
std::shared_ptr<const DecodedImage> decoded_png(const ImageSource& image);

}  // namespace tarvelo::pdf
