// Images (PNG and JPEG) and image blocks.
//
// An ImageSource holds the file's bytes and pixel size; it is immutable and
// may be shared between threads and renderings. Each rendering decodes it
// once; a JPEG is embedded as it is, a PNG is decoded and compressed again.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "pdf/align.h"
#include "pdf/block.h"

namespace tarvelo::pdf {

enum class ImageFormat { png, jpeg };

class ImageSource {
 public:
  // Reads a PNG or JPEG file; throws ImageError when it is missing, unreadable
  // or of another format. `what` names the image in error messages.
  static std::shared_ptr<const ImageSource> from_file(const std::filesystem::path& file);
  static std::shared_ptr<const ImageSource> from_bytes(std::string bytes, std::string what);

  ImageFormat format() const { return format_; }
  int pixel_width() const { return width_; }
  int pixel_height() const { return height_; }
  const std::string& bytes() const { return bytes_; }
  const std::string& what() const { return what_; }

 private:
  ImageSource() = default;
  ImageFormat format_ = ImageFormat::png;
  int width_ = 0;
  int height_ = 0;
  std::string bytes_;
  std::string what_;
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
