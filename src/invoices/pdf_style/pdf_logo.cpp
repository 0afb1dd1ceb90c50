// Loading the company logo through the path guards, decoded before use.
#include "invoices/pdf_style/pdf_logo.h"

#include "core/logger.h"
#include "core/path_guards.h"
#include "core/settings.h"
#include "pdf/errors.h"
#include "pdf/image.h"

namespace tarvelo::invoices {

std::optional<pdf::Block> logo_flowable(std::string_view stored_logo, double box_width,
                                        double box_height) {
  // The media folder is read from the installed settings on every call, not cached.
  return logo_flowable(core::settings().media_dir, stored_logo, box_width, box_height);
}

std::optional<pdf::Block> logo_flowable(const std::filesystem::path& media_root,
                                        std::string_view stored_logo, double box_width,
                                        double box_height) {
  // An empty stored name returns no logo without touching the file system.
  if (stored_logo.empty()) return std::nullopt;
  std::filesystem::path file;
  try {
    file = core::safe_path_join(media_root, stored_logo);
  } catch (const core::UnsafeFilePathError& e) {
    core::log_warning("Company logo not drawn, its stored name is unsafe: {}", e.what());
    return std::nullopt;
  } catch (const std::filesystem::filesystem_error& e) {
    core::log_warning("Company logo not drawn: {}", e.what());
    return std::nullopt;
  }
  std::error_code ec;
  // This overload of exists does not throw, so a permission or I/O error counts as a missing file
  // and is not logged.
  if (!std::filesystem::exists(file, ec)) return std::nullopt;
  try {
    return pdf::image_in_box(pdf::ImageSource::from_file(file), box_width, box_height);
  } catch (const pdf::ImageError& e) {
    core::log_warning("Company logo not drawn: {}", e.what());
    return std::nullopt;
  }
}

}  // namespace tarvelo::invoices
