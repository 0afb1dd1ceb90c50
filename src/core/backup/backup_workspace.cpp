// Work folders of running backups and the leftovers of dead ones.
#include "core/backup/backup_workspace.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <regex>
#include <system_error>

#include "core/logger.h"
#include "core/settings.h"
#include "support/crypto.h"

namespace tarvelo::core {
namespace fs = std::filesystem;
namespace {

constexpr const char* kNoteName = "temporary_archive.txt";

[[noreturn]] void os_error(const std::string& what, const fs::path& path, int error) {
  throw fs::filesystem_error(what, path, std::error_code(error, std::generic_category()));
}

fs::path work_root() { return settings().backups_dir / ".work"; }

// The id of a backup's temporary archive, its libzip temporary file or one of
// its part archives, or empty for any other name.
std::string temporary_archive_id(const std::string& name) {
  static const std::regex pattern(R"(^\..+\.zip\.([0-9a-f]{16})\.tmp(\..*)?$)");
  std::smatch match;
  return std::regex_match(name, match, pattern) ? match[1].str() : std::string();
}

// True while the backup of `id` runs: its lock is held by someone.
bool backup_is_live(const std::string& id) {
  int fd = ::open((work_root() / (id + ".lock")).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool busy = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  ::close(fd);
  return busy;
}

int remove_logged(const fs::path& path) {
  std::error_code ec;
  const bool folder = fs::is_directory(fs::symlink_status(path, ec));
  const std::uintmax_t removed = folder ? fs::remove_all(path, ec) : fs::remove(path, ec);
  if (ec) {
    backup_logger().log(
        support::LogLevel::Warning,
        "Could not remove interrupted backup leftover " + path.string() + ": " + ec.message());
    return 0;
  }
  if (removed == 0) return 0;
  backup_logger().log(support::LogLevel::Info,
                      "Removed interrupted backup leftover " + path.string());
  return 1;
}

// The temporary archive a dead backup named, with libzip's and the part
// archives' files beside it.
int remove_noted_archive(const fs::path& note) {
  std::ifstream in(note);
  std::string line;
  if (!std::getline(in, line) || line.empty()) return 0;
  const fs::path archive(line);
  const std::string prefix = archive.filename().string();
  if (temporary_archive_id(prefix).empty()) return 0;  // never anything but a temporary archive
  int removed = 0;
  std::error_code ec;
  for (fs::directory_iterator it(archive.parent_path(), ec), end; !ec && it != end;
       it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.compare(0, prefix.size(), prefix) == 0) removed += remove_logged(it->path());
  }
  return removed;
}

int remove_dead_workspaces() {
  int removed = 0;
  std::error_code ec;
  for (fs::directory_iterator it(work_root(), ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path& path = it->path();
    std::error_code status_ec;
    if (!it->is_directory(status_ec) || path.filename().string().front() == '.') continue;
    const std::string id = path.filename().string();
    if (backup_is_live(id)) continue;
    removed += remove_noted_archive(path / kNoteName);
    removed += remove_logged(path);
  }
  // Locks whose folder is gone, and half-made locks.
  for (fs::directory_iterator it(work_root(), ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path& path = it->path();
    const std::string name = path.filename().string();
    if (name.front() == '.' && name.size() > 1 && path.extension() == ".lock-new") {
      int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
      if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0) removed += remove_logged(path);
      if (fd >= 0) ::close(fd);
    } else if (path.extension() == ".lock") {
      const std::string id = path.stem().string();
      if (!fs::exists(work_root() / id) && !backup_is_live(id)) removed += remove_logged(path);
    }
  }
  return removed;
}

// Temporary archives in the backups folders whose backup no longer runs.
int remove_dead_temporary_archives() {
  int removed = 0;
  std::error_code ec;
  fs::recursive_directory_iterator it(settings().backups_dir, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    if (it->path() == work_root()) {
      it.disable_recursion_pending();
      continue;
    }
    std::error_code status_ec;
    if (!it->is_regular_file(status_ec)) continue;
    const std::string id = temporary_archive_id(it->path().filename().string());
    if (!id.empty() && !backup_is_live(id)) removed += remove_logged(it->path());
  }
  return removed;
}

// Snapshot folders ("tarvelo-backup-XXXXXX" holding only the database copy)
// that older versions made in the system's temporary folder.
int remove_old_system_temp_snapshots() {
  int removed = 0;
  std::error_code ec;
  const fs::path temp = fs::temp_directory_path(ec);
  if (ec) return 0;
  static const std::regex folder_name(R"(^tarvelo-backup-[A-Za-z0-9]{6}$)");
  static const std::regex snapshot_name(R"(^db\.sqlite3(-wal|-shm|-journal)?$)");
  for (fs::directory_iterator it(temp, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path& path = it->path();
    struct stat st {};
    if (!std::regex_match(path.filename().string(), folder_name) ||
        ::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
      continue;
    bool only_snapshot = true;
    std::error_code inner;
    for (fs::directory_iterator file(path, inner), last; !inner && file != last;
         file.increment(inner))
      if (!file->is_regular_file() ||
          !std::regex_match(file->path().filename().string(), snapshot_name))
        only_snapshot = false;
    if (!inner && only_snapshot) removed += remove_logged(path);
  }
  return removed;
}

}  // namespace

SnapshotFolder::SnapshotFolder() {
  const fs::path root = work_root();
  fs::create_directories(root);
  ::chmod(root.c_str(), 0700);
  // The lock is taken under a name of its own and then moved into place, so
  // whoever finds `<id>.lock` finds it locked while this backup runs. Another
  // backup's clean-up may take a half-made lock between its creation and its
  // flock (it looks unlocked then): the rename then finds it gone, and the
  // lock is made again under a new id.
  for (int attempt = 1;; ++attempt) {
    id_ = support::hex_encode(support::random_bytes(8));
    path_ = root / id_;
    lock_path_ = root / (id_ + ".lock");
    const fs::path fresh = root / ("." + id_ + ".lock-new");
    lock_fd_ = ::open(fresh.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (lock_fd_ < 0) os_error("Cannot create the backup work lock", fresh, errno);
    if (::flock(lock_fd_, LOCK_EX) == 0 && ::rename(fresh.c_str(), lock_path_.c_str()) == 0) break;
    const int error = errno;
    ::unlink(fresh.c_str());
    ::close(lock_fd_);
    if (error != ENOENT || attempt == 5)
      os_error("Cannot take the backup work lock", lock_path_, error);
  }
  if (::mkdir(path_.c_str(), 0700) != 0) {
    const int error = errno;
    ::unlink(lock_path_.c_str());
    ::close(lock_fd_);
    os_error("Cannot create the backup work folder", path_, error);
  }
}

SnapshotFolder::~SnapshotFolder() {
  std::error_code ec;
  fs::remove_all(path_, ec);
  ::unlink(lock_path_.c_str());
  ::close(lock_fd_);
}

void SnapshotFolder::note_temporary_archive(const fs::path& archive) const {
  std::ofstream out(path_ / kNoteName, std::ios::trunc);
  out << fs::absolute(archive).string() << "\n";
  out.flush();
  if (!out) os_error("Cannot write the backup work note", path_ / kNoteName, EIO);
}

int remove_interrupted_backup_leftovers() {
  return remove_dead_workspaces() + remove_dead_temporary_archives() +
         remove_old_system_temp_snapshots();
}

}  // namespace tarvelo::core
