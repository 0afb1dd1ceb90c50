// Removing the temporary files of document writes that were killed.
#include "core/interrupted_writes.h"

#include <signal.h>
#include <sys/types.h>

#include <cerrno>
#include <filesystem>
#include <regex>
#include <set>
#include <string>

#include "core/logger.h"
#include "core/profile_storage.h"
#include "core/settings.h"

namespace tarvelo::core {
namespace fs = std::filesystem;
namespace {

// The process id in the name of a document write's temporary file, or 0.
long writer_pid(const std::string& name) {
  static const std::regex pdf(R"(^.+\.(pdf|png)\.tmp-([0-9]{1,9})(-[0-9]+)?$)", std::regex::icase);
  static const std::regex atomic(R"(^\..+\.([0-9]{1,9})\.[0-9]+\.[0-9a-f]+\.tmp$)");
  std::smatch match;
  if (std::regex_match(name, match, pdf)) return std::stol(match[2].str());
  if (std::regex_match(name, match, atomic)) return std::stol(match[1].str());
  return 0;
}

// A process of that id exists (another user's counts too): its file may be
// in the middle of being written.
bool is_running(long pid) {
  if (pid <= 0) return false;
  return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

int clean_folder(const fs::path& root) {
  int removed = 0;
  std::error_code ec;
  fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec);
  for (const fs::recursive_directory_iterator end; !ec && it != end; it.increment(ec)) {
    std::error_code status_ec;
    if (!it->is_regular_file(status_ec) || it->is_symlink(status_ec)) continue;
    const long pid = writer_pid(it->path().filename().string());
    if (pid == 0 || is_running(pid)) continue;
    std::error_code remove_ec;
    if (fs::remove(it->path(), remove_ec)) {
      application_logger().log(
          support::LogLevel::Info,
          "Removed temporary file of an interrupted document write: " + it->path().string());
      ++removed;
    } else if (remove_ec) {
      application_logger().log(support::LogLevel::Warning,
                               "Could not remove temporary file of an interrupted document "
                               "write " +
                                   it->path().string() + ": " + remove_ec.message());
    }
  }
  return removed;
}

}  // namespace

int remove_interrupted_export_writes() {
  // Each folder once, also when one lies inside another.
  std::set<fs::path> roots;
  for (const fs::path& folder : {settings().exports_dir, get_profile_exports_dir()}) {
    std::error_code ec;
    if (folder.empty() || !fs::is_directory(folder, ec)) continue;
    roots.insert(fs::weakly_canonical(folder, ec));
  }
  int removed = 0;
  for (auto it = roots.begin(); it != roots.end(); ++it) {
    bool nested = false;
    for (auto other = roots.begin(); other != it; ++other) {
      const std::string outer = other->string() + "/";
      nested = nested || it->string().rfind(outer, 0) == 0;
    }
    if (!nested) removed += clean_folder(*it);
  }
  return removed;
}

}  // namespace tarvelo::core
