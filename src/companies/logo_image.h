// Image reading and writing for the company logo, over the image library.
//
// Kept behind plain types (no library header here), so the rest of the
// module never includes it. Only JPEG, PNG and WebP are opened; the library's
// other loaders are never tried. Thread-safe: the library is started once,
// on first use.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tarvelo::companies {

struct LogoImageHeader {
  std::string format;  // "jpeg", "png" or "webp"
  int width = 0;       // as the file declares them, before any decoding
  int height = 0;
};

// The header of a JPEG, PNG or WebP file, read without decoding its pixels;
// nothing for anything else, a header the library cannot read, or a PNG
// whose chunks before the image data run past the end of the file.
std::optional<LogoImageHeader> read_logo_image_header(std::string_view bytes);

// The image could not be decoded or encoded.
class LogoImageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct LogoPng {
  std::string bytes;  // the PNG file
  int width = 0;
  int height = 0;
  bool has_alpha = false;
};

// Decodes the image fully (a truncated file fails), turns it upright by its
// EXIF orientation, makes it RGBA when it has transparency (an alpha channel
// that is not all opaque, or `declared_transparency`) and RGB otherwise,
// copies the pixels into a fresh image so no metadata survives, shrinks it
// with Lanczos resampling to fit within `max_side` x `max_side` (keeping the
// aspect ratio; a smaller image keeps its size) and encodes an optimised PNG.
// Throws LogoImageError.
LogoPng render_logo_png(std::string_view bytes, int max_side, bool declared_transparency);

}  // namespace tarvelo::companies
