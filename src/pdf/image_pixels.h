// Internal: decoding images once for all renderings.
//
// Every image is decoded in full when it is loaded, so a truncated or corrupt
// file fails there, as an ImageError, and never in the middle of a rendering.
// A PNG keeps its decoded pixels (cairo draws them); a JPEG is only checked,
// as the PDF embeds its bytes as they are. A company logo is loaded for every
// invoice, so the results for the last few distinct images are kept and
// shared.
#pragma once

#include <cairo.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "pdf/image.h"

namespace tarvelo::pdf {

struct DecodedImage {
  int width = 0;
  int height = 0;
  int stride = 0;
  cairo_format_t format = CAIRO_FORMAT_ARGB32;
  std::vector<unsigned char> data;  // PNG pixels, never written once decoded; empty for JPEG
};

// Decodes `bytes` of `format` in full; throws ImageError (naming `what`) when
// they cannot be decoded. Thread-safe; the result stays valid while it is held.
std::shared_ptr<const DecodedImage> decode_image(const std::string& bytes, ImageFormat format,
                                                 const std::string& what);

}  // namespace tarvelo::pdf
