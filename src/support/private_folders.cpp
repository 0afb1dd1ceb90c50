// Owner-only folder creation.
#include "support/private_folders.h"

#include <sys/stat.h>

#include <cerrno>
#include <system_error>

namespace tarvelo::support {
namespace fs = std::filesystem;

// Returns false without touching anything when the folder already exists, so an existing folder
// keeps its permissions and its parents are never visited.
bool create_private_directories(const fs::path& folder) {
  if (folder.empty()) return false;
  std::error_code ec;
  if (fs::is_directory(folder, ec)) return false;
  const fs::path parent = folder.parent_path();
  // Parents are created first, recursively, and their results are ignored; the parent != folder
  // test stops at a root path, whose parent is itself.
  if (!parent.empty() && parent != folder) create_private_directories(parent);
  if (::mkdir(folder.c_str(), 0700) == 0) return true;
  const int err = errno;
  // EEXIST with a folder in place means another process created it between the check and mkdir;
  // that counts as not created here, not as an error.
  if (err == EEXIST && fs::is_directory(folder, ec)) return false;
  throw fs::filesystem_error("cannot create directory", folder,
                             std::error_code(err, std::generic_category()));
}

}  // namespace tarvelo::support
