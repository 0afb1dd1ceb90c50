// The company logo's checks and its re-encoding.
//
// validate_logo_file checks an upload's name, declared type, size and that it
// is an image; sanitize_logo_upload then turns it into the file the profile
// keeps: upright, RGB or RGBA, without metadata, within 1200 x 1200 pixels,
// an optimised PNG named company_logo_<32 hex>.png. Both throw LogoError with
// the Latvian message for the user. Thread-safe.
#pragma once

#include <array>
#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

#include "framework/request.h"

namespace tarvelo::companies {

inline constexpr std::array<std::string_view, 4> ALLOWED_LOGO_EXTENSIONS = {".jpg", ".jpeg", ".png",
                                                                            ".webp"};
inline constexpr std::array<std::string_view, 3> ALLOWED_LOGO_CONTENT_TYPES = {
    "image/png", "image/jpeg", "image/webp"};
inline constexpr int MAX_LOGO_SIZE_MB = 2;
inline constexpr std::size_t MAX_LOGO_SIZE_BYTES = MAX_LOGO_SIZE_MB * 1024 * 1024;
inline constexpr int MAX_LOGO_SOURCE_DIMENSION = 3000;
inline constexpr int MAX_LOGO_RENDER_DIMENSION = 1200;
inline constexpr std::string_view SANITIZED_LOGO_PREFIX = "company_logo";
// The folder of the media root that holds the logos.
inline constexpr std::string_view COMPANY_LOGO_FOLDER = "company_logos";

class LogoError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The first failing check, in order: extension, declared type (an empty one
// is not checked), size, an image that opens. An empty upload (no name and no
// content) passes.
void validate_logo_file(const framework::UploadedFile& file);

// Width and height must be above 0 and at most 3000.
void validate_logo_dimensions(int width, int height);

// The sanitised logo as a new upload (content type image/png). The size is
// checked from the file's header before anything is decoded.
framework::UploadedFile sanitize_logo_upload(const framework::UploadedFile& file);

// Whether a PNG is a palette image that declares a transparent colour (its
// tRNS chunk), which the stored logo keeps as an alpha channel.
bool png_palette_declares_transparency(std::string_view bytes);

}  // namespace tarvelo::companies
