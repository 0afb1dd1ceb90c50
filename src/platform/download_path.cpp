// Exclusive creation of download files, and the user's downloads folder.
#include "platform/download_path.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>

#include <glib.h>

namespace tarvelo::platform {
namespace fs = std::filesystem;
namespace {

// True when the file was created; false when something already is there.
bool create_exclusive(const fs::path& path) {
  int fd;
  do {
    // The open is retried after a signal interruption, so only a real outcome decides.
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  } while (fd < 0 && errno == EINTR);
  // The file only reserves the name; it is closed empty, and the caller opens it again to write.
  if (fd >= 0) {
    ::close(fd);
    return true;
  }
  // Only EEXIST means the name is taken. Any other errno, such as a missing folder, ends the whole
  // search with a throw.
  if (errno == EEXIST) return false;
  throw std::system_error(errno, std::generic_category(), "Cannot create " + path.string());
}

}  // namespace

fs::path unique_download_path(const fs::path& wanted) {
  if (create_exclusive(wanted)) return wanted;
  // Only the last extension is split off. For "/d/report.tar.gz" the first candidate is
  // "/d/report.tar-1.gz", and "notes" becomes "notes-1".
  const std::string stem = wanted.stem().string();
  const std::string extension = wanted.extension().string();
  for (int n = 1; n <= 999; ++n) {
    fs::path candidate = wanted.parent_path() / (stem + "-" + std::to_string(n) + extension);
    if (create_exclusive(candidate)) return candidate;
  }
  throw std::system_error(EEXIST, std::generic_category(),
                          "Unable to allocate a unique download filename.");
}

fs::path user_downloads_folder() {
  // A null or empty XDG answer falls back to the Downloads folder under the home folder.
  if (const char* folder = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD); folder && *folder) {
    return folder;
  }
  return fs::path(g_get_home_dir()) / "Downloads";
}

}  // namespace tarvelo::platform
