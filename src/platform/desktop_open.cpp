// The desktop's opener, found on the search path and started detached.
#include "platform/desktop_open.h"

#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/detached_process.h"

namespace tarvelo::platform {
namespace fs = std::filesystem;
namespace {

constexpr const char* kOpener = "xdg-open";

// The first executable `name` in the folders of PATH; empty when there is none.
fs::path find_on_search_path(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string folders = path && *path ? path : "/usr/local/bin:/usr/bin:/bin";
  std::size_t start = 0;
  while (start <= folders.size()) {
    std::size_t end = folders.find(':', start);
    if (end == std::string::npos) end = folders.size();
    const std::string folder = folders.substr(start, end - start);
    if (!folder.empty()) {
      fs::path candidate = fs::path(folder) / name;
      std::error_code ec;
      if (fs::is_regular_file(candidate, ec) && ::access(candidate.c_str(), X_OK) == 0)
        return candidate;
    }
    start = end + 1;
  }
  return {};
}

}  // namespace

void open_with_desktop(const fs::path& path) {
  using Kind = DesktopOpenError::Kind;
  const fs::path opener = find_on_search_path(kOpener);
  if (opener.empty())
    throw DesktopOpenError(Kind::no_application, std::string(kOpener) + ": not installed");
  std::optional<int> status;
  try {
    status = run_detached_process_for({opener.string(), path.string()}, "/", OPENER_ANSWER_WAIT);
  } catch (const ProcessError& error) {
    throw DesktopOpenError(Kind::failed, error.what());
  }
  // xdg-open's 3: "a required tool could not be found", no method to open it.
  if (status && *status == 3)
    throw DesktopOpenError(Kind::no_application, std::string(kOpener) + " found no application");
  if (status && *status != 0)
    throw DesktopOpenError(Kind::failed,
                           std::string(kOpener) + " ended with status " + std::to_string(*status));
}

}  // namespace tarvelo::platform
