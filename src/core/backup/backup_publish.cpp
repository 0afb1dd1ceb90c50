// Writing, verifying and publishing a backup archive.
#include "core/backup/backup_publish.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <set>
#include <system_error>

#include <fmt/format.h>

#include "core/backup/backup_manifest.h"
#include "core/backup/backup_service.h"
#include "core/backup/backup_verify.h"
#include "core/backup/backup_writer.h"
#include "core/backup/zip_archive.h"
#include "core/logger.h"
#include "core/profile_storage.h"
#include "support/clock.h"
#include "support/crypto.h"

namespace tarvelo::core {
namespace fs = std::filesystem;
namespace {

constexpr const char* kLockFileName = ".backup-publish.lock";
// How often the archive is written while files change under it.
constexpr int kReadsOfAChangingFile = 3;

[[noreturn]] void os_error(const std::string& what, const fs::path& path, int error) {
  throw fs::filesystem_error(what, path, std::error_code(error, std::generic_category()));
}

std::string backup_stamp(std::chrono::system_clock::time_point when) {
  support::LocalDateTime t = support::riga_local_time(when);
  return fmt::format("{:04}{:02}{:02}-{:02}{:02}{:02}", static_cast<int>(t.date.year()),
                     static_cast<unsigned>(t.date.month()), static_cast<unsigned>(t.date.day()),
                     t.hour, t.minute, t.second);
}

bool name_taken(const fs::path& path) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(path, ec));
}

// Creates the temporary file exclusively, so its name is this backup's alone;
// with a workspace, its id is the random part and the workspace notes the
// name before the file exists.
fs::path create_temporary_file(const fs::path& folder, const fs::path& final_name,
                               const SnapshotFolder* workspace) {
  for (;;) {
    const std::string id =
        workspace ? workspace->id() : support::hex_encode(support::random_bytes(8));
    fs::path temp = folder / ("." + final_name.filename().string() + "." + id + ".tmp");
    if (workspace) workspace->note_temporary_archive(temp);
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd >= 0) {
      ::close(fd);
      return temp;
    }
    if (errno != EEXIST || workspace)
      os_error("Cannot create the temporary backup file", temp, errno);
  }
}

// Names the files that kept changing while they were read.
void note_changed_files(nlohmann::json& manifest, const std::set<std::string>& names) {
  manifest["changed_while_reading"] = names;
  nlohmann::json& readiness = manifest["restore_readiness"];
  nlohmann::json& warnings = readiness["warnings"];
  const std::string warning = BACKUP_CHANGED_FILES_WARNING;
  if (std::find(warnings.begin(), warnings.end(), warning) == warnings.end())
    warnings.push_back(warning);
  readiness["status"] = "warning";
}

void sync_path(const fs::path& path, int flags) {
  int fd = ::open(path.c_str(), flags | O_CLOEXEC);
  if (fd < 0) os_error("Cannot open for syncing", path, errno);
  int rc = ::fsync(fd);
  int error = errno;
  ::close(fd);
  if (rc != 0) os_error("Cannot force to disk", path, error);
}

// Renames without ever replacing a file; false when `to` exists.
bool rename_no_replace(const fs::path& from, const fs::path& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno == EEXIST) return false;
  if (errno != EINVAL && errno != ENOSYS) os_error("Cannot publish the backup", to, errno);
  // A file system without the flag: a hard link fails for a taken name too.
  if (::link(from.c_str(), to.c_str()) != 0) {
    if (errno == EEXIST) return false;
    os_error("Cannot publish the backup", to, errno);
  }
  ::unlink(from.c_str());
  return true;
}

std::mutex& publish_mutex() {
  static std::mutex mu;
  return mu;
}

std::mutex free_space_mutex;
std::function<std::uintmax_t(const fs::path&)> free_space_probe;

// The bytes an unprivileged writer may still put into the file system of `folder`.
std::uintmax_t free_space(const fs::path& folder) {
  {
    std::lock_guard lock(free_space_mutex);
    if (free_space_probe) return free_space_probe(folder);
  }
  struct statvfs st {};
  if (::statvfs(folder.c_str(), &st) != 0)
    os_error("Cannot read the free disk space", folder, errno);
  return static_cast<std::uintmax_t>(st.f_bavail) * st.f_frsize;
}

std::string size_text(std::uintmax_t bytes) {
  if (bytes < (1u << 20)) return fmt::format("{:.1f} KB", static_cast<double>(bytes) / 1024);
  if (bytes < (1u << 30)) return fmt::format("{:.1f} MB", static_cast<double>(bytes) / (1 << 20));
  return fmt::format("{:.1f} GB", static_cast<double>(bytes) / (1 << 30));
}

bool is_disk_full(int error) { return error == ENOSPC || error == EDQUOT; }

[[noreturn]] void disk_full_while_writing(const fs::path& folder) {
  throw BackupDiskSpaceError(
      "The disk is full: the backup could not be written to " + folder.string() + ".", 0, 0);
}

// Refuses a backup the disk cannot hold before anything is written; answers
// whether there is room for the part archives of a parallel write as well.
bool check_free_space(const fs::path& folder, const backups::ZipSpaceNeed& need) {
  const std::uintmax_t available = free_space(folder);
  if (available >= need.parallel) return true;
  if (available >= need.sequential) return false;
  throw BackupDiskSpaceError(
      fmt::format("Not enough free disk space for the backup: it needs up "
                  "to {} in {}, {} is free.",
                  size_text(need.sequential), folder.string(), size_text(available)),
      need.sequential, available);
}

}  // namespace

fs::path next_backup_destination(const fs::path& folder,
                                 std::chrono::system_clock::time_point when) {
  std::string base = "Tarvelo-" + get_current_profile_id() + "-backup-" + backup_stamp(when);
  fs::path candidate = folder / (base + ".zip");
  for (int n = 1; name_taken(candidate); ++n)
    candidate = folder / fmt::format("{}-{}.zip", base, n);
  return candidate;
}

fs::path backup_output_folder(const fs::path& output_dir,
                              std::chrono::system_clock::time_point when) {
  if (!output_dir.empty()) return output_dir;
  int year = static_cast<int>(support::riga_local_time(when).date.year());
  return get_profile_backup_dir() / fmt::format("{:04}", year);
}

BackupPublishLock::BackupPublishLock(const fs::path& folder) : guard_(publish_mutex()) {
  fs::path path = folder / kLockFileName;
  fd_ = ::open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd_ < 0) os_error("Cannot open the backup publishing lock", path, errno);
  struct stat st {};
  if (::fstat(fd_, &st) == 0 && st.st_size == 0) {
    // An empty file cannot hold a byte-range lock on Windows; keep the format.
    if (::write(fd_, "", 1) != 1) {
      int error = errno;
      ::close(fd_);
      os_error("Cannot write the backup publishing lock", path, error);
    }
  }
  while (::flock(fd_, LOCK_EX) != 0) {
    if (errno == EINTR) continue;
    int error = errno;
    ::close(fd_);
    os_error("Cannot take the backup publishing lock", path, error);
  }
}

BackupPublishLock::~BackupPublishLock() {
  ::flock(fd_, LOCK_UN);
  ::close(fd_);
}

fs::path write_backup_zip(const fs::path& snapshot_path, nlohmann::json& manifest,
                          const fs::path& output_dir, const ExportCollection* export_documents,
                          const SnapshotFolder* workspace) {
  ensure_profile_storage_dirs();
  ExportCollection collected;
  if (!export_documents) {
    collected = collect_backup_exports();
    export_documents = &collected;
  }
  const auto started = support::now_utc();
  const fs::path folder = backup_output_folder(output_dir, started);
  fs::create_directories(folder);
  const bool parallel = check_free_space(
      folder,
      backup_archive_space_need(snapshot_path, backup_manifest_text(manifest), *export_documents));
  const fs::path temp =
      create_temporary_file(folder, next_backup_destination(folder, started), workspace);
  try {
    std::set<std::string> named;
    std::uint64_t declared_bytes = 0;
    for (int write = 1;; ++write) {
      // A rewrite is made beside the first archive: let that go first, so
      // the disk never holds two.
      if (write > 1) fs::resize_file(temp, 0);
      BackupArchiveWrite written = write_backup_archive(
          temp, snapshot_path, backup_manifest_text(manifest), *export_documents, parallel);
      declared_bytes = written.declared_bytes;
      const std::vector<std::string>& changed = written.changed;
      if (changed.empty()) break;
      for (const std::string& name : changed)
        backup_logger().log(support::LogLevel::Warning,
                            "File changed while the backup read it: " + name);
      if (write < kReadsOfAChangingFile) continue;
      // Every write from here on names at least one more file, so this ends.
      const std::size_t before = named.size();
      named.insert(changed.begin(), changed.end());
      if (named.size() == before) break;
      note_changed_files(manifest, named);
    }
    verify_backup_zip(temp, manifest, declared_bytes);
    sync_path(temp, O_RDONLY);
    fs::path published;
    {
      BackupPublishLock lock(folder);
      do {
        published = next_backup_destination(folder, support::now_utc());
      } while (!rename_no_replace(temp, published));
    }
    try {
      sync_path(folder, O_RDONLY | O_DIRECTORY);
    } catch (const fs::filesystem_error& e) {
      // The archive itself is on the disk and verified; only its name may
      // still wait in the cache.
      backup_logger().log(support::LogLevel::Warning, e.what());
    }
    return published;
  } catch (...) {
    std::error_code ec;
    fs::remove(temp, ec);
    if (ec)
      backup_logger().log(support::LogLevel::Warning, "Could not delete temporary backup file " +
                                                          temp.string() + ". " + ec.message());
    // The callers show messages, not libzip's or the library's types.
    try {
      throw;
    } catch (const backups::ZipError& e) {
      backup_logger().log(support::LogLevel::Error, e.what());
      if (is_disk_full(e.system_error())) disk_full_while_writing(folder);
      throw ManualBackupError(std::string("The backup ZIP could not be written: ") + e.what());
    } catch (const fs::filesystem_error& e) {
      if (is_disk_full(e.code().value())) disk_full_while_writing(folder);
      throw;
    }
  }
}

void set_backup_free_space_for_tests(std::function<std::uintmax_t(const fs::path&)> probe) {
  std::lock_guard lock(free_space_mutex);
  free_space_probe = std::move(probe);
}

}  // namespace tarvelo::core
