// Decoding PNG (cairo) and JPEG (libjpeg) images once for all renderings.
#include "pdf/image_pixels.h"

// clang-format off
#include <cstdio>  // jpeglib.h needs FILE and size_t first
#include <csetjmp>
#include <jpeglib.h>
// clang-format on

#include <cstring>
#include <deque>
#include <mutex>

#include "pdf/errors.h"

namespace tarvelo::pdf {
namespace {

// Distinct images kept decoded; logos are few and small.
constexpr std::size_t kKeep = 8;

struct Entry {
  std::string bytes;
  ImageFormat format;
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

std::shared_ptr<const DecodedImage> decode_png(const std::string& bytes, const std::string& what) {
  ReadCursor cursor{&bytes, 0};
  cairo_surface_t* surface = cairo_image_surface_create_from_png_stream(read_bytes, &cursor);
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    std::string reason = cairo_status_to_string(cairo_surface_status(surface));
    cairo_surface_destroy(surface);
    throw ImageError("image cannot be decoded (" + reason + "): " + what);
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

// libjpeg reports errors by calling back; these jump out of the decoder.
struct JpegErrors {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

[[noreturn]] void jpeg_fail(j_common_ptr info) {
  auto* errors = reinterpret_cast<JpegErrors*>(info->err);
  (*info->err->format_message)(info, errors->message);
  std::longjmp(errors->jump, 1);
}

// Level -1 is a warning: the data is corrupt or ends early (libjpeg would
// fill the rest with grey). Either makes the image unusable.
void jpeg_message(j_common_ptr info, int level) {
  if (level < 0) jpeg_fail(info);
}

// Runs the whole entropy-coded data through the decoder (at an eighth of the
// size, which still reads every byte). Only C objects live here, as the error
// path leaves by longjmp. False with `message` set when it cannot be decoded.
bool check_jpeg(const unsigned char* data, unsigned long size, int* width, int* height,
                char* message) {
  jpeg_decompress_struct info;
  JpegErrors errors;
  std::memset(&info, 0, sizeof info);
  info.err = jpeg_std_error(&errors.manager);
  errors.manager.error_exit = jpeg_fail;
  errors.manager.emit_message = jpeg_message;
  errors.message[0] = '\0';
  if (setjmp(errors.jump)) {
    jpeg_destroy_decompress(&info);
    std::memcpy(message, errors.message, JMSG_LENGTH_MAX);
    return false;
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, data, size);
  jpeg_read_header(&info, TRUE);
  info.scale_num = 1;
  info.scale_denom = 8;
  jpeg_start_decompress(&info);
  JSAMPARRAY row = (*info.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&info), JPOOL_IMAGE,
                                             info.output_width * info.output_components, 1);
  while (info.output_scanline < info.output_height) jpeg_read_scanlines(&info, row, 1);
  jpeg_finish_decompress(&info);
  *width = static_cast<int>(info.image_width);
  *height = static_cast<int>(info.image_height);
  jpeg_destroy_decompress(&info);
  return true;
}

std::shared_ptr<const DecodedImage> decode_jpeg(const std::string& bytes, const std::string& what) {
  auto checked = std::make_shared<DecodedImage>();
  char message[JMSG_LENGTH_MAX];
  if (!check_jpeg(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                  &checked->width, &checked->height, message)) {
    throw ImageError("image cannot be decoded (" + std::string(message) + "): " + what);
  }
  return checked;
}

}  // namespace

std::shared_ptr<const DecodedImage> decode_image(const std::string& bytes, ImageFormat format,
                                                 const std::string& what) {
  {
    std::lock_guard lock(cache_mutex);
    for (auto it = cache.begin(); it != cache.end(); ++it) {
      if (it->format == format && it->bytes == bytes) {
        Entry hit = std::move(*it);
        cache.erase(it);
        cache.push_front(std::move(hit));
        return cache.front().pixels;
      }
    }
  }
  auto pixels = format == ImageFormat::png ? decode_png(bytes, what) : decode_jpeg(bytes, what);
  std::lock_guard lock(cache_mutex);
  cache.push_front(Entry{bytes, format, pixels});
  if (cache.size() > kKeep) cache.pop_back();
  return pixels;
}

}  // namespace tarvelo::pdf
