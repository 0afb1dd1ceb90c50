// Loading images (format and size from the header, then a full decode), and
// the image block.
#include "pdf/image.h"

#include <algorithm>

#include "pdf/errors.h"
#include "pdf/image_pixels.h"
#include "pdf/layout.h"
#include "pdf/painter.h"
#include "support/json_file.h"

namespace tarvelo::pdf {
namespace {

// Going through unsigned char keeps byte values of 128 and above from turning negative.
unsigned byte_at(const std::string& s, std::size_t i) { return static_cast<unsigned char>(s[i]); }

bool png_size(const std::string& s, int& w, int& h) {
  static const char kSignature[] = "\x89PNG\r\n\x1a\n";
  // The 24 bytes cover the 8-byte signature, the chunk length, the "IHDR" type and the two
  // big-endian 4-byte sizes.
  if (s.size() < 24 || s.compare(0, 8, kSignature, 8) != 0 || s.compare(12, 4, "IHDR") != 0)
    return false;
  w = static_cast<int>(byte_at(s, 16) << 24 | byte_at(s, 17) << 16 | byte_at(s, 18) << 8 |
                       byte_at(s, 19));
  h = static_cast<int>(byte_at(s, 20) << 24 | byte_at(s, 21) << 16 | byte_at(s, 22) << 8 |
                       byte_at(s, 23));
  return w > 0 && h > 0;
}

// Walks the JPEG markers up to the first start-of-frame segment.
bool jpeg_size(const std::string& s, int& w, int& h) {
  // A JPEG must begin with the SOI marker FF D8.
  if (s.size() < 4 || byte_at(s, 0) != 0xFF || byte_at(s, 1) != 0xD8) return false;
  std::size_t i = 2;
  while (i + 4 <= s.size()) {
    if (byte_at(s, i) != 0xFF) return false;
    unsigned marker = byte_at(s, i + 1);
    if (marker == 0xFF) {  // fill byte
      ++i;
      continue;
    }
    // SOI, the restart markers RST0–RST7 and TEM stand alone with no length field, so only their
    // two bytes are skipped.
    if (marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7) || marker == 0x01) {
      i += 2;
      continue;
    }
    // The big-endian segment length counts its own two bytes, hence the step of 2 + length below.
    std::size_t length = byte_at(s, i + 2) << 8 | byte_at(s, i + 3);
    if (length < 2) return false;
    // C0–CF are frame markers except C4 (DHT), C8 (JPG) and CC (DAC).
    bool sof =
        marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (sof) {
      // Reaching the width needs bytes up to i + 8: marker, length, sample precision, then height
      // and width.
      if (i + 9 > s.size()) return false;
      h = static_cast<int>(byte_at(s, i + 5) << 8 | byte_at(s, i + 6));
      w = static_cast<int>(byte_at(s, i + 7) << 8 | byte_at(s, i + 8));
      return w > 0 && h > 0;
    }
    i += 2 + length;
  }
  // The data ran out before any start-of-frame segment.
  return false;
}

class LaidImage : public LaidBlock {
 public:
  LaidImage(std::shared_ptr<const ImageSource> source, double w, double h, HAlign align)
      : source_(std::move(source)) {
    width_ = w;
    height_ = h;
    flow_align_ = align;
  }
  void draw(Painter& painter, double x, double y) const override {
    painter.draw_image(*source_, x, y, width_, height_);
  }

 private:
  std::shared_ptr<const ImageSource> source_;
};

class ImageNode : public BlockNode {
 public:
  ImageNode(std::shared_ptr<const ImageSource> source, double w, double h, HAlign align)
      : source_(std::move(source)), width_(w), height_(h), align_(align) {}
  // The available width is ignored, because the size was fixed when the block was made.
  std::unique_ptr<LaidBlock> layout(LayoutContext&, double) const override {
    return std::make_unique<LaidImage>(source_, width_, height_, align_);
  }
  std::string_view kind() const override { return "image"; }

 private:
  std::shared_ptr<const ImageSource> source_;
  double width_;
  double height_;
  HAlign align_;
};

}  // namespace

std::shared_ptr<const ImageSource> ImageSource::from_file(const std::filesystem::path& file) {
  std::error_code ec;
  // A filesystem error counts as "not a file".
  if (!std::filesystem::is_regular_file(file, ec)) {
    throw ImageError("image file not found or not a file: " + file.string());
  }
  std::optional<std::string> bytes = support::read_file_bytes(file);
  if (!bytes) throw ImageError("image file cannot be read: " + file.string());
  return from_bytes(std::move(*bytes), file.string());
}

std::shared_ptr<const ImageSource> ImageSource::from_bytes(std::string bytes, std::string what) {
  // Built with new because the constructor is private and make_shared cannot reach it.
  std::shared_ptr<ImageSource> source(new ImageSource());
  // PNG is tried first; the header gives the size, and the full decode below is then checked
  // against it.
  if (png_size(bytes, source->width_, source->height_)) {
    source->format_ = ImageFormat::png;
  } else if (jpeg_size(bytes, source->width_, source->height_)) {
    source->format_ = ImageFormat::jpeg;
  } else {
    throw ImageError("not a PNG or JPEG image: " + what);
  }
  source->decoded_ = decode_image(bytes, source->format_, what);
  // A decoded size that differs from the header size is rejected, so pixel_width and pixel_height
  // always describe the decoded image.
  if (source->decoded_->width != source->width_ || source->decoded_->height != source->height_) {
    throw ImageError("image size does not match its header: " + what);
  }
  // The bytes are moved in only after decode_image has read them and both checks have passed.
  source->bytes_ = std::move(bytes);
  source->what_ = std::move(what);
  return source;
}

ImageSize fit_image(const ImageSource& image, double box_width, double box_height) {
  double w = image.pixel_width();
  double h = image.pixel_height();
  // For example, 400×200 pixels in a 100×100 box give a scale of min(0.25, 0.5, 1) = 0.25, so the
  // image becomes 100×50 points. from_bytes never yields a zero size, so the divisions are
  // defined.
  double scale = std::min({box_width / w, box_height / h, 1.0});
  return ImageSize{w * scale, h * scale};
}

Block image(std::shared_ptr<const ImageSource> source, double width, double height, HAlign align) {
  if (!source) throw ImageError("image block without an image");
  return Block(std::make_shared<ImageNode>(std::move(source), width, height, align));
}

Block image_in_box(std::shared_ptr<const ImageSource> source, double box_width, double box_height,
                   HAlign align) {
  if (!source) throw ImageError("image block without an image");
  // The size is computed once here, and the block keeps it whatever frame it later lands in.
  ImageSize size = fit_image(*source, box_width, box_height);
  return image(std::move(source), size.width, size.height, align);
}

}  // namespace tarvelo::pdf
