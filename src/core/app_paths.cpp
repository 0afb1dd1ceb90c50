// Locating the executable, the application folder and the project folder.
#include "core/app_paths.h"

#include <cstdlib>
#include <system_error>

namespace tarvelo::core {
namespace fs = std::filesystem;

fs::path executable_path() {
  std::error_code ec;
  // Reads the /proc/self/exe link; where it cannot be read, the result is an empty path.
  fs::path self = fs::read_symlink("/proc/self/exe", ec);
  return ec ? fs::path() : self;
}

static fs::path packaged_app_dir() {
  fs::path exe = executable_path();
  return exe.empty() ? fs::path() : exe.parent_path() / "app";
}

bool is_packaged_build() {
  const char* override_dir = std::getenv("TARVELO_APP_DIR");
  // A non-empty override always means not packaged, even when app/templates exists beside the
  // executable.
  if (override_dir && *override_dir) return false;
  std::error_code ec;
  fs::path packaged = packaged_app_dir();
  return !packaged.empty() && fs::is_directory(packaged / "templates", ec);
}

fs::path application_dir() {
  if (const char* override_dir = std::getenv("TARVELO_APP_DIR"); override_dir && *override_dir) {
    // A relative override is resolved against the working folder and normalised.
    return fs::absolute(override_dir).lexically_normal();
  }
  if (is_packaged_build()) return packaged_app_dir();
  return fs::path(TARVELO_SOURCE_APP_DIR);
}

// The parent of whichever application folder was chosen.
fs::path project_dir() { return application_dir().parent_path(); }

}  // namespace tarvelo::core
