// The logo checks, the re-encoding and the PNG palette test.
#include "companies/logo.h"

#include <algorithm>
#include <cstdint>

#include "companies/logo_image.h"
#include "support/crypto.h"
#include "support/text.h"

namespace tarvelo::companies {
namespace {

constexpr std::string_view kExtensionError =
    "Logo failam jābūt JPG, PNG vai WEBP attēlam. SVG un izpildāmie faili nav atļauti.";
constexpr std::string_view kContentTypeError = "Logo faila MIME tips nav atļauts.";
constexpr std::string_view kSizeError = "Logo fails nedrīkst pārsniegt 2 MB.";
constexpr std::string_view kNotAnImageError = "Augšupielādētais fails nav derīgs attēls.";
constexpr std::string_view kBadDimensionsError = "Logo attēla dimensijas nav derīgas.";
constexpr std::string_view kTooLargeDimensionsError =
    "Logo attēla dimensijas nedrīkst pārsniegt 3000x3000 px.";
constexpr std::string_view kUndecodableError = "Augšupielādētais logo nav derīgs attēls.";
constexpr std::string_view kSanitizedTooLargeError =
    "Sanitizētais logo fails pārsniedz atļauto izmēru.";

// The result includes the dot and is lower-cased: "C:\\img\\Logo.PNG" gives ".png". A name with no
// dot gives "", which is not in the allowed list.
std::string extension_of(std::string_view filename) {
  // Only the last path part counts; browsers may send a whole path.
  auto slash = filename.find_last_of("/\\");
  if (slash != std::string_view::npos) filename.remove_prefix(slash + 1);
  auto dot = filename.rfind('.');
  if (dot == std::string_view::npos) return {};
  return support::to_lower_ascii(filename.substr(dot));
}

template <class List>
bool contains(const List& list, std::string_view value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

// Reads a big-endian 32-bit value from the four bytes at `at`. The caller must ensure those four
// bytes exist.
std::uint32_t be32(std::string_view bytes, std::size_t at) {
  auto b = [&](std::size_t i) { return std::uint32_t(static_cast<unsigned char>(bytes[at + i])); };
  return b(0) << 24 | b(1) << 16 | b(2) << 8 | b(3);
}

// A random version 4 UUID as 32 lower-case hex digits.
std::string uuid4_hex() {
  std::string bytes = support::random_bytes(16);
  // These two lines set the version nibble to 4 and the variant's top bits to 10 before hex
  // encoding.
  bytes[6] = static_cast<char>((bytes[6] & 0x0f) | 0x40);
  bytes[8] = static_cast<char>((bytes[8] & 0x3f) | 0x80);
  return support::hex_encode(bytes);
}

}  // namespace

void validate_logo_file(const framework::UploadedFile& file) {
  if (file.filename.empty() && file.content.empty()) return;
  if (!contains(ALLOWED_LOGO_EXTENSIONS, extension_of(file.filename)))
    throw LogoError(std::string(kExtensionError));
  // The declared type is trimmed and lower-cased, so " IMAGE/PNG " is accepted.
  const std::string type = support::to_lower_ascii(support::trim(file.content_type));
  if (!type.empty() && !contains(ALLOWED_LOGO_CONTENT_TYPES, type))
    throw LogoError(std::string(kContentTypeError));
  // The size is checked before the header read, so an oversized file never reaches the image
  // library.
  if (file.content.size() > MAX_LOGO_SIZE_BYTES) throw LogoError(std::string(kSizeError));
  if (!read_logo_image_header(file.content)) throw LogoError(std::string(kNotAnImageError));
}

void validate_logo_dimensions(int width, int height) {
  if (width <= 0 || height <= 0) throw LogoError(std::string(kBadDimensionsError));
  if (width > MAX_LOGO_SOURCE_DIMENSION || height > MAX_LOGO_SOURCE_DIMENSION)
    throw LogoError(std::string(kTooLargeDimensionsError));
}

bool png_palette_declares_transparency(std::string_view bytes) {
  static constexpr std::string_view kSignature("\x89PNG\r\n\x1a\n", 8);
  if (bytes.substr(0, 8) != kSignature) return false;
  bool palette = false;
  // Each chunk is a 4-byte length, a 4-byte type, the data and a 4-byte CRC, which is why the next
  // chunk starts 12 + length bytes on. The loop needs at least the length and type to be present.
  for (std::size_t at = 8; at + 8 <= bytes.size();) {
    const std::uint32_t length = be32(bytes, at);
    const std::string_view type = bytes.substr(at + 4, 4);
    // In the IHDR data, the colour type is byte 9 (after width, height and bit depth). A value of
    // 3 means a palette image.
    if (type == "IHDR" && at + 8 + 10 <= bytes.size())
      palette = static_cast<unsigned char>(bytes[at + 8 + 9]) == 3;  // colour type 3
    // A tRNS chunk counts only when an earlier IHDR declared a palette.
    if (type == "tRNS") return palette;
    if (type == "IDAT" || type == "IEND") return false;  // tRNS comes before the data
    // A chunk that would run past the end of the buffer ends the walk with false.
    if (length > bytes.size() - at - 12) return false;
    at += 12 + std::size_t(length);
  }
  return false;
}

framework::UploadedFile sanitize_logo_upload(const framework::UploadedFile& file) {
  // The header is read again here, so the dimension limit holds even without a prior
  // validate_logo_file call, and it is checked before any decoding.
  auto header = read_logo_image_header(file.content);
  if (!header) throw LogoError(std::string(kUndecodableError));
  validate_logo_dimensions(header->width, header->height);
  LogoPng png;
  try {
    png = render_logo_png(file.content, MAX_LOGO_RENDER_DIMENSION,
                          png_palette_declares_transparency(file.content));
  } catch (const LogoImageError&) {
    throw LogoError(std::string(kUndecodableError));
  }
  // The re-encoded PNG must also fit the 2 MB limit.
  if (png.bytes.size() > MAX_LOGO_SIZE_BYTES) throw LogoError(std::string(kSanitizedTooLargeError));
  framework::UploadedFile out;
  out.field_name = file.field_name;
  // The uploaded filename is dropped. The stored name comes only from the fixed prefix and random
  // hex.
  out.filename = std::string(SANITIZED_LOGO_PREFIX) + "_" + uuid4_hex() + ".png";
  out.content_type = "image/png";
  out.content = std::move(png.bytes);
  return out;
}

}  // namespace tarvelo::companies
