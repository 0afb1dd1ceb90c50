// The logo's image work over libvips (C++ API).
#include "companies/logo_image.h"

#include <vips/vips8>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <vector>

namespace tarvelo::companies {
namespace {

using vips::VImage;

void start_vips() {
  static std::once_flag once;
  std::call_once(once, [] {
    if (VIPS_INIT("tarvelo")) throw LogoImageError("The image library could not start.");
    // Only the three loaders we ask for by name are ever used; keep the
    // library's untrusted ones switched off all the same, and hold no
    // decoded images between uploads.
    vips_block_untrusted_set(TRUE);
    vips_cache_set_max(0);
    // A broken upload is refused with a message; the library's own
    // warnings about it would only clutter the server's output.
    g_log_set_handler(
        "VIPS", G_LOG_LEVEL_WARNING, [](const gchar*, GLogLevelFlags, const gchar*, gpointer) {},
        nullptr);
  });
}

// The format of the loader the library would pick, among ours only.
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
  for (const auto& [prefix, format] : ours)
    if (name.rfind(prefix, 0) == 0) return std::string(format);
  return std::nullopt;
}

}  // namespace

std::optional<LogoImageHeader> read_logo_image_header(std::string_view bytes) {
  start_vips();
  auto format = logo_format(bytes);
  if (!format) return std::nullopt;
  try {
    // Opening from a buffer reads the header only; pixels come on demand.
    VImage image = VImage::new_from_buffer(bytes.data(), bytes.size(), "",
                                           VImage::option()->set("access", VIPS_ACCESS_SEQUENTIAL));
    return LogoImageHeader{*format, image.width(), image.height()};
  } catch (const vips::VError&) {
    vips_error_clear();
    return std::nullopt;
  }
}

LogoPng render_logo_png(std::string_view bytes, int max_side, bool declared_transparency) {
  start_vips();
  if (!logo_format(bytes)) throw LogoImageError("not a JPEG, PNG or WebP image");
  try {
    VImage image = VImage::new_from_buffer(
        bytes.data(), bytes.size(), "", VImage::option()->set("fail_on", VIPS_FAIL_ON_TRUNCATED));
    image = image.autorot();
    image = image.colourspace(VIPS_INTERPRETATION_sRGB);
    if (image.format() != VIPS_FORMAT_UCHAR) image = image.cast(VIPS_FORMAT_UCHAR);

    bool alpha = image.bands() == 4;
    bool transparent = declared_transparency || (alpha && image.extract_band(3).min() < 255);
    if (alpha && !transparent) image = image.extract_band(0, VImage::option()->set("n", 3));
    if (!alpha && transparent) image = image.bandjoin_const({255});
    const int bands = transparent ? 4 : 3;

    // A fresh image of the decoded pixels: no EXIF, profiles or text chunks.
    std::size_t size = 0;
    void* pixels = image.write_to_memory(&size);
    VImage fresh = VImage::new_from_memory_steal(pixels, size, image.width(), image.height(), bands,
                                                 VIPS_FORMAT_UCHAR);

    const int width = fresh.width(), height = fresh.height();
    if (width > max_side || height > max_side) {
      double scale = std::min(double(max_side) / width, double(max_side) / height);
      int target_w = std::max(1, int(std::lround(width * scale)));
      int target_h = std::max(1, int(std::lround(height * scale)));
      auto options = VImage::option()
                         ->set("vscale", double(target_h) / height)
                         ->set("kernel", VIPS_KERNEL_LANCZOS3);
      if (transparent)
        fresh = fresh.premultiply()
                    .resize(double(target_w) / width, options)
                    .unpremultiply()
                    .cast(VIPS_FORMAT_UCHAR);
      else
        fresh = fresh.resize(double(target_w) / width, options);
    }

    void* png = nullptr;
    std::size_t png_size = 0;
    fresh.write_to_buffer(".png", &png, &png_size,
                          VImage::option()->set("compression", 9)->set("strip", true));
    LogoPng out{std::string(static_cast<const char*>(png), png_size), fresh.width(), fresh.height(),
                transparent};
    g_free(png);
    return out;
  } catch (const vips::VError& e) {
    vips_error_clear();
    throw LogoImageError(e.what());
  }
}

}  // namespace tarvelo::companies
