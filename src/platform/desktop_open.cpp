// The desktop's opener, found on the search path, started detached and watched.
#include "platform/desktop_open.h"

#include <unistd.h>

#include <cstdlib>
#include <string>
#include <utility>

#include "platform/detached_process.h"

namespace tarvelo::platform {
namespace fs = std::filesystem;
namespace {

// The opener's program name; it is searched for on PATH below and begins every error message this
// file throws.
constexpr const char* kOpener = "xdg-open";

// The first executable `name` in the folders of PATH; empty when there is none.
fs::path find_on_search_path(const std::string& name) {
  const char* path = std::getenv("PATH");
  // An unset or empty PATH falls back to this fixed folder list, so the search always has folders
  // to try.
  std::string folders = path && *path ? path : "/usr/local/bin:/usr/bin:/bin";
  std::size_t start = 0;
  // The <= bound lets the text after the last colon be read as the final folder. For "/a:/b",
  // start 0 yields "/a", start 3 yields "/b", and start 6 ends the loop.
  while (start <= folders.size()) {
    std::size_t end = folders.find(':', start);
    if (end == std::string::npos) end = folders.size();
    const std::string folder = folders.substr(start, end - start);
    // An empty segment, as in "/a::/b", is skipped rather than read as the current folder.
    if (!folder.empty()) {
      fs::path candidate = fs::path(folder) / name;
      std::error_code ec;
      // A folder named like the opener, or a file without execute permission, is passed over. The
      // error_code keeps an unreadable folder from throwing.
      if (fs::is_regular_file(candidate, ec) && ::access(candidate.c_str(), X_OK) == 0)
        return candidate;
    }
    start = end + 1;
  }
  return {};
}

}  // namespace

// Such an opening has no descriptor, so finish() only reads the stored status.
DesktopOpening DesktopOpening::answered(int status) {
  DesktopOpening opening;
  opening.status_ = status;
  return opening;
}

DesktopOpening::DesktopOpening(DesktopOpening&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), status_(other.status_) {}

// The descriptor this object holds is closed before it takes the other's. The other is left at -1,
// so its destructor closes nothing.
DesktopOpening& DesktopOpening::operator=(DesktopOpening&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    status_ = other.status_;
  }
  return *this;
}

DesktopOpening::~DesktopOpening() {
  if (fd_ >= 0) ::close(fd_);
}

void DesktopOpening::finish() {
  using Kind = DesktopOpenError::Kind;
  // A descriptor still held means the answer is unread. Reading it blocks until the watcher
  // writes. Setting fd_ to -1 afterwards lets a second finish() reuse status_.
  if (fd_ >= 0) {
    status_ = read_watched_exit(fd_);
    ::close(fd_);
    fd_ = -1;
    if (!status_) throw DesktopOpenError(Kind::failed, std::string(kOpener) + " gave no answer");
  }
  // xdg-open's 3: "a required tool could not be found", no method to open it.
  if (status_ && *status_ == 3)
    throw DesktopOpenError(Kind::no_application, std::string(kOpener) + " found no application");
  // Status 0 falls through, and finish() returns normally.
  if (status_ && *status_ != 0)
    throw DesktopOpenError(Kind::failed,
                           std::string(kOpener) + " ended with status " + std::to_string(*status_));
}

DesktopOpening start_desktop_opener(const fs::path& path) {
  using Kind = DesktopOpenError::Kind;
  // The search happens here because the detached start runs argv[0] as a path and does no search
  // of its own.
  const fs::path opener = find_on_search_path(kOpener);
  if (opener.empty())
    throw DesktopOpenError(Kind::no_application, std::string(kOpener) + ": not installed");
  try {
    // The program id is dropped; only the status pipe's read end is kept, and the opening now owns
    // it.
    return DesktopOpening(
        start_watched_detached_process({opener.string(), path.string()}, "/").status_fd);
  } catch (const ProcessError& error) {
    // A start failure becomes Kind::failed and keeps the ProcessError's message.
    throw DesktopOpenError(Kind::failed, error.what());
  }
}

}  // namespace tarvelo::platform
