// Images (PNG and JPEG) and image blocks.
//
// An ImageSource holds the file's bytes and pixel size; it is immutable and
// may be shared between threads and renderings. It is decoded in full when it
// is made, so an image that loads always draws: a missing, unreadable or
// corrupt file (or a folder) fails at load with ImageError, never later in a
// rendering. A JPEG is embedded as it is, a PNG is compressed again.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "pdf/align.h"
#include "pdf/block.h"

namespace tarvelo::pdf {

enum class ImageFormat { png, jpeg };

struct DecodedImage;

class ImageSource {
 public:
  // Reads and decodes a PNG or JPEG file; throws ImageError when it is
  // missing, not a regular file, unreadable, of another format or cannot be
  // decoded. `what` names the image in error messages.
  static std::shared_ptr<const ImageSource> from_file(const std::filesystem::path& file);
  static std::shared_ptr<const ImageSource> from_bytes(std::string bytes, std::string what);

  ImageFormat format() const { return format_; }
  int pixel_width() const { return width_; }
  int pixel_height() const { return height_; }
  const std::string& bytes() const { return bytes_; }
  const std::string& what() const { return what_; }
  // Internal: the decoded image (for a PNG its pixels); never null.
  const std::shared_ptr<const DecodedImage>& decoded() const { return decoded_; }

 private:
  ImageSource() = default;
  ImageFormat format_ = ImageFormat::png;
  int width_ = 0;
  int height_ = 0;
  std::string bytes_;
  std::string what_;
  std::shared_ptr<const DecodedImage> decoded_;
};

struct ImageSize {
  double width = 0;
  double height = 0;
};

// The image's natural size (one point per pixel) scaled by the smallest of
// box_width / width, box_height / height and 1: it keeps its aspect ratio,
// fits the box and is never enlarged.
ImageSize fit_image(const ImageSource& image, double box_width, double box_height);

// An image block drawn at `width` x `height` points; `align` places it in a
// page frame that is wider (table cells use their own alignment).
Block image(std::shared_ptr<const ImageSource> source, double width, double height,
            HAlign align = HAlign::center);

// image() at the size fit_image() gives for the box.
Block image_in_box(std::shared_ptr<const ImageSource> source, double box_width, double box_height,
                   HAlign align = HAlign::center);

}  // namespace tarvelo::pdf
