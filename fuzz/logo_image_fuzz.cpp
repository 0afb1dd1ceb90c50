// Fuzz target: a logo upload as the company page takes it -- the checks of
// name, type, size and header, then the decoding, orientation, colour mode,
// resampling and PNG encoding -- and the PNG that comes out opens again.
//
// The first byte picks the file name's extension and whether transparency is
// declared; the rest is the file.
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <string>

#include "companies/logo.h"
#include "companies/logo_image.h"

using namespace tarvelo;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0 || size > 512 * 1024) return 0;
  static const char* const names[] = {"logo.png", "logo.jpg", "logo.webp", "logo.jpeg"};
  static const char* const types[] = {"image/png", "image/jpeg", "image/webp", "image/jpeg"};
  framework::UploadedFile file;
  file.field_name = "logo";
  file.filename = names[data[0] % 4];
  file.content_type = types[data[0] % 4];
  file.content.assign(reinterpret_cast<const char*>(data) + 1, size - 1);
  (void)companies::read_logo_image_header(file.content);
  framework::UploadedFile clean;
  try {
    companies::validate_logo_file(file);
    clean = companies::sanitize_logo_upload(file);
  } catch (const companies::LogoError&) {
    return 0;
  }
  if (clean.content.empty()) return 0;
  std::optional<companies::LogoImageHeader> header =
      companies::read_logo_image_header(clean.content);
  if (!header || header->format != "png" || header->width > companies::MAX_LOGO_RENDER_DIMENSION ||
      header->height > companies::MAX_LOGO_RENDER_DIMENSION) {
    std::cerr << "the sanitised logo is no PNG within the render size\n";
    abort();
  }
  return 0;
}
