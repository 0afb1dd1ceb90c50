// The logo's image work over libvips (its C interface: the library is loaded
// on the first logo, and its C++ classes could not be linked that way).
#include "companies/logo_image.h"

#include <malloc.h>
#include <vips/vips.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <mutex>
#include <semaphore>
#include <utility>

namespace tarvelo::companies {
namespace {

struct Unref {
  void operator()(VipsImage* image) const { g_object_unref(image); }
};
using Image = std::unique_ptr<VipsImage, Unref>;

void start_vips() {
  static std::once_flag once;
  std::call_once(once, [] {
    if (VIPS_INIT("tarvelo")) throw LogoImageError("The image library could not start.");
    // Only the three loaders we ask for by name are ever used; keep the
    // library's untrusted ones switched off all the same, and hold no
    // decoded images between uploads.
    vips_block_untrusted_set(TRUE);
    vips_cache_set_max(0);
    // One worker thread an image: each keeps buffers of its own.
    vips_concurrency_set(1);
    // A broken upload is refused with a message; the library's own
    // warnings about it would only clutter the server's output.
    g_log_set_handler(
        "VIPS", G_LOG_LEVEL_WARNING, [](const gchar*, GLogLevelFlags, const gchar*, gpointer) {},
        nullptr);
  });
}

// The library's error text, cleared.
std::string take_error() {
  std::string message = vips_error_buffer();
  vips_error_clear();
  return message;
}

// The result of a library operation that returned `status` and wrote `out`
// (taken by reference: it is read only once the operation has run).
Image made(int status, VipsImage*& out) {
  Image image(std::exchange(out, nullptr));
  if (status != 0 || !image) throw LogoImageError(take_error());
  return image;
}

// Whether every PNG chunk before the image data lies within the file.
// libpng reads each of those chunks whole, into a buffer of the length the
// chunk declares (and zeroes it), and past its own chunk limit it only warns:
// a file of a few hundred bytes can make it take 2 GB. Such a chunk could
// never be read to its end, so the file is refused before the library sees it.
bool png_chunks_fit(std::string_view bytes) {
  auto be32 = [&](std::size_t at) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i)
      value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
    return value;
  };
  for (std::size_t at = 8; at + 8 <= bytes.size();) {
    const std::uint64_t length = be32(at);
    if (bytes.substr(at + 4, 4) == "IDAT") return true;  // read in small steps from here on
    if (length + 12 > bytes.size() - at) return false;
    at += 12 + length;
  }
  return true;
}

// The format of the loader the library would pick, among ours only; nothing
// for a file the library is not to be given.
std::optional<std::string> logo_format(std::string_view bytes) {
  const char* loader = vips_foreign_find_load_buffer(bytes.data(), bytes.size());
  if (!loader) {
    vips_error_clear();
    return std::nullopt;
  }
  // The loader's class name, e.g. "VipsForeignLoadPngBuffer".
  const std::string_view name(loader);
  const std::pair<std::string_view, const char*> ours[] = {{"VipsForeignLoadJpeg", "jpeg"},
                                                           {"VipsForeignLoadPng", "png"},
                                                           {"VipsForeignLoadWebp", "webp"}};
  for (const auto& [prefix, format] : ours) {
    if (name.rfind(prefix, 0) != 0) continue;
    if (std::string_view(format) == "png" && !png_chunks_fit(bytes)) return std::nullopt;
    return std::string(format);
  }
  return std::nullopt;
}

// A 3000 x 3000 logo holds about 36 MB of pixels, and its work about three
// times that: two uploads decode at once, the others wait, so a burst of
// uploads keeps the server within a few hundred MB.
std::counting_semaphore<2>& decoding_slots() {
  static std::counting_semaphore<2> slots(2);
  return slots;
}

}  // namespace

std::optional<LogoImageHeader> read_logo_image_header(std::string_view bytes) {
  start_vips();
  auto format = logo_format(bytes);
  if (!format) return std::nullopt;
  // Opening from a buffer reads the header only; pixels come on demand.
  Image image(vips_image_new_from_buffer(bytes.data(), bytes.size(), "", "access",
                                         VIPS_ACCESS_SEQUENTIAL, nullptr));
  if (!image) {
    vips_error_clear();
    return std::nullopt;
  }
  return LogoImageHeader{*format, vips_image_get_width(image.get()),
                         vips_image_get_height(image.get())};
}

LogoPng render_logo_png(std::string_view bytes, int max_side, bool declared_transparency) {
  start_vips();
  decoding_slots().acquire();
  struct Release {
    ~Release() {
      // The pixels are freed by now; hand their pages back to the system,
      // so each request thread's allocator does not keep a logo's worth.
      malloc_trim(0);
      decoding_slots().release();
    }
  } release;
  if (!logo_format(bytes)) throw LogoImageError("not a JPEG, PNG or WebP image");
  VipsImage* out = nullptr;
  Image image(vips_image_new_from_buffer(bytes.data(), bytes.size(), "", "fail_on",
                                         VIPS_FAIL_ON_TRUNCATED, nullptr));
  if (!image) throw LogoImageError(take_error());
  image = made(vips_autorot(image.get(), &out, nullptr), out);
  image = made(vips_colourspace(image.get(), &out, VIPS_INTERPRETATION_sRGB, nullptr), out);
  if (vips_image_get_format(image.get()) != VIPS_FORMAT_UCHAR)
    image = made(vips_cast(image.get(), &out, VIPS_FORMAT_UCHAR, nullptr), out);

  const bool alpha = vips_image_get_bands(image.get()) == 4;
  bool transparent = declared_transparency;
  if (alpha && !transparent) {
    Image band = made(vips_extract_band(image.get(), &out, 3, nullptr), out);
    double lowest = 255;
    if (vips_min(band.get(), &lowest, nullptr) != 0) throw LogoImageError(take_error());
    transparent = lowest < 255;
  }
  if (alpha && !transparent)
    image = made(vips_extract_band(image.get(), &out, 0, "n", 3, nullptr), out);
  if (!alpha && transparent)
    image = made(vips_bandjoin_const1(image.get(), &out, 255.0, nullptr), out);
  const int bands = transparent ? 4 : 3;

  // A fresh image of the decoded pixels: no EXIF, profiles or text chunks.
  // The decoded source goes as soon as its pixels are copied out, and the
  // new image works on that one copy, which outlives every image made from it.
  std::size_t size = 0;
  std::unique_ptr<void, decltype(&g_free)> pixels(vips_image_write_to_memory(image.get(), &size),
                                                  &g_free);
  if (!pixels) throw LogoImageError(take_error());
  const int width = vips_image_get_width(image.get()), height = vips_image_get_height(image.get());
  image.reset();
  Image fresh(
      vips_image_new_from_memory(pixels.get(), size, width, height, bands, VIPS_FORMAT_UCHAR));
  if (!fresh) throw LogoImageError(take_error());

  if (width > max_side || height > max_side) {
    const double scale = std::min(double(max_side) / width, double(max_side) / height);
    const int target_w = std::max(1, int(std::lround(width * scale)));
    const int target_h = std::max(1, int(std::lround(height * scale)));
    const double hscale = double(target_w) / width, vscale = double(target_h) / height;
    if (transparent) {
      fresh = made(vips_premultiply(fresh.get(), &out, nullptr), out);
      fresh = made(vips_resize(fresh.get(), &out, hscale, "vscale", vscale, "kernel",
                               VIPS_KERNEL_LANCZOS3, nullptr),
                   out);
      fresh = made(vips_unpremultiply(fresh.get(), &out, nullptr), out);
      fresh = made(vips_cast(fresh.get(), &out, VIPS_FORMAT_UCHAR, nullptr), out);
    } else {
      fresh = made(vips_resize(fresh.get(), &out, hscale, "vscale", vscale, "kernel",
                               VIPS_KERNEL_LANCZOS3, nullptr),
                   out);
    }
  }

  void* png = nullptr;
  std::size_t png_size = 0;
  if (vips_image_write_to_buffer(fresh.get(), ".png", &png, &png_size, "compression", 9, "strip",
                                 TRUE, nullptr) != 0)
    throw LogoImageError(take_error());
  LogoPng result{std::string(static_cast<const char*>(png), png_size),
                 vips_image_get_width(fresh.get()), vips_image_get_height(fresh.get()),
                 transparent};
  g_free(png);
  return result;
}

}  // namespace tarvelo::companies
