// Decoding PNG images once for all renderings.
#include "pdf/image_pixels.h"

#include <cstring>
#include <deque>
#include <mutex>
#include <string>

#include "pdf/errors.h"
#include "pdf/image.h"

namespace tarvelo::pdf {
namespace {

// Distinct images kept decoded; logos are few and small.
constexpr std::size_t kKeep = 8;

struct Entry {
  std::string bytes;
  std::shared_ptr<const DecodedImage> pixels;
};

std::mutex cache_mutex;
std::deque<Entry> cache;  // most recently used first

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

std::shared_ptr<const DecodedImage> decode(const ImageSource& image) {
  ReadCursor cursor{&image.bytes(), 0};
  cairo_surface_t* surface = cairo_image_surface_create_from_png_stream(read_bytes, &cursor);
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    std::string reason = cairo_status_to_string(cairo_surface_status(surface));
    cairo_surface_destroy(surface);
    throw ImageError("image cannot be decoded (" + reason + "): " + image.what());
  }
  cairo_surface_flush(surface);
  auto pixels = std::make_shared<DecodedImage>();
  pixels->width = cairo_image_surface_get_width(surface);
  pixels->height = cairo_image_surface_get_height(surface);
  pixels->stride = cairo_image_surface_get_stride(surface);
  pixels->format = cairo_image_surface_get_format(surface);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  pixels->data.assign(data, data + static_cast<std::size_t>(pixels->stride) * pixels->height);
  cairo_surface_destroy(surface);
  return pixels;
}

}  // namespace

std::shared_ptr<const DecodedImage> decoded_png(const ImageSource& image) {
  {
    std::lock_guard lock(cache_mutex);
    for (auto it = cache.begin(); it != cache.end(); ++it) {
      if (it->bytes == image.bytes()) {
        Entry hit = std::move(*it);
        cache.erase(it);
        cache.push_front(std::move(hit));
        return cache.front().pixels;
      }
    }
  }
  auto pixels = decode(image);
  std::lock_guard lock(cache_mutex);
  cache.push_front(Entry{image.bytes(), pixels});
  if (cache.size() > kKeep) cache.pop_back();
  return pixels;
}

}  // namespace tarvelo::pdf
