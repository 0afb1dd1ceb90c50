// Logo files in the media folder.
#include "companies/logo_storage.h"

#include <filesystem>
#include <system_error>

#include "companies/logo.h"
#include "core/path_guards.h"
#include "core/settings.h"
#include "support/json_file.h"

namespace tarvelo::companies {

std::string store_company_logo(const framework::UploadedFile& logo) {
  const std::string stored = std::string(COMPANY_LOGO_FOLDER) + "/" + logo.filename;
  std::filesystem::path target = core::safe_path_join(core::settings().media_dir, stored);
  std::filesystem::create_directories(target.parent_path());
  support::write_file_atomic(target, logo.content);
  return stored;
}

void delete_company_logo(std::string_view stored_name) {
  if (stored_name.empty()) return;
  try {
    std::filesystem::path target = core::safe_path_join(core::settings().media_dir, stored_name);
    std::error_code ignored;
    std::filesystem::remove(target, ignored);
  } catch (const std::exception&) {
    // A stored name that the path guards refuse names no file of ours.
  }
}

}  // namespace tarvelo::companies
