// The backup catalogue and the page-side backup actions.
#include "services/backup/backup_service.h"

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <optional>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/backup/zip_archive.h"
#include "core/document_storage.h"
#include "core/logger.h"
#include "core/settings.h"
#include "support/clock.h"
#include "support/text.h"

namespace tarvelo::services {
namespace fs = std::filesystem;
namespace {

// A manifest is read only this far.
constexpr std::size_t kManifestReadLimit = 1 << 20;

struct BackupFile {
  fs::path path;
  std::string name;
  struct timespec mtime {};
  std::uintmax_t size = 0;
};

bool is_backup_name(const char* name) {
  // Every pattern begins with one of these letters.
  if (name[0] != 'T' && name[0] != 't') return false;
  auto matches = [&](std::string_view pattern) { return ::fnmatch(pattern.data(), name, 0) == 0; };
  return matches(BACKUP_PATTERN) || matches(ZIP_BACKUP_PATTERNS[0]) ||
         matches(ZIP_BACKUP_PATTERNS[1]);
}

bool newer(const BackupFile& a, const BackupFile& b) {
  if (a.mtime.tv_sec != b.mtime.tv_sec) return a.mtime.tv_sec > b.mtime.tv_sec;
  return a.mtime.tv_nsec > b.mtime.tv_nsec;
}

// Calls `found(dir, name, st)` for every backup file in `dir` and below; names
// are looked up in their own open folder, not along the whole path.
template <class Found>
void scan_folder(int dir_fd, const fs::path& dir, const Found& found) {
  DIR* listing = ::fdopendir(dir_fd);
  if (!listing) {
    ::close(dir_fd);
    return;
  }
  while (const struct dirent* entry = ::readdir(listing)) {
    const char* name = entry->d_name;
    if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
    const bool matches = is_backup_name(name);
    if (!matches && entry->d_type != DT_DIR && entry->d_type != DT_UNKNOWN) continue;
    struct stat st {};
    // A file gone meanwhile, or a link, is no backup (and no folder to enter).
    if (::fstatat(dir_fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      int sub = ::openat(dir_fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (sub >= 0) scan_folder(sub, dir / name, found);
    } else if (matches && S_ISREG(st.st_mode)) {
      found(dir, name, st);
    }
  }
  ::closedir(listing);  // closes dir_fd too
}

template <class Found>
void scan_backup_files(const Found& found) {
  const fs::path root = core::settings().backups_dir;
  fs::create_directories(root);
  int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0)
    throw fs::filesystem_error("Cannot read the backups folder", root,
                               std::error_code(errno, std::generic_category()));
  scan_folder(fd, root, found);
}

// Newest first; files of the same time in name order.
std::vector<BackupFile> find_backup_files() {
  std::vector<BackupFile> files;
  scan_backup_files([&](const fs::path& dir, const char* name, const struct stat& st) {
    files.push_back({dir / name, name, st.st_mtim, static_cast<std::uintmax_t>(st.st_size)});
  });
  std::sort(files.begin(), files.end(), [](const BackupFile& a, const BackupFile& b) {
    if (newer(a, b) || newer(b, a)) return newer(a, b);
    return a.path < b.path;
  });
  return files;
}

std::string created_display(const struct timespec& mtime) {
  auto when = std::chrono::system_clock::time_point(
      std::chrono::duration_cast<std::chrono::system_clock::duration>(
          std::chrono::seconds(mtime.tv_sec) + std::chrono::nanoseconds(mtime.tv_nsec)));
  support::LocalDateTime t = support::riga_local_time(when);
  return fmt::format("{:02}.{:02}.{:04} {:02}:{:02}", static_cast<unsigned>(t.date.day()),
                     static_cast<unsigned>(t.date.month()), static_cast<int>(t.date.year()), t.hour,
                     t.minute);
}

// Finds the top-level `backup_type` in the first part of a manifest too large
// to read whole; the keys are sorted, so it comes second.
class BackupTypeScan : public nlohmann::json_sax<nlohmann::json> {
 public:
  std::optional<std::string> found;

  bool null() override { return value(); }
  bool boolean(bool) override { return value(); }
  bool number_integer(number_integer_t) override { return value(); }
  bool number_unsigned(number_unsigned_t) override { return value(); }
  bool number_float(number_float_t, const string_t&) override { return value(); }
  bool binary(binary_t&) override { return value(); }
  bool string(string_t& text) override {
    if (wanted_ && depth_ == 1) {
      found = text;
      return false;
    }
    return value();
  }
  bool start_object(std::size_t) override { return open(); }
  bool start_array(std::size_t) override { return open(); }
  bool end_object() override { return close(); }
  bool end_array() override { return close(); }
  bool key(string_t& name) override {
    wanted_ = depth_ == 1 && name == "backup_type";
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    return false;
  }

 private:
  bool value() {
    if (wanted_ && depth_ == 1) {
      found = "";  // there, but no text
      return false;
    }
    return true;
  }
  bool open() {
    if (depth_ == 0 && started_) return false;
    if (wanted_ && depth_ == 1) {
      found = "";
      return false;
    }
    started_ = true;
    ++depth_;
    return true;
  }
  bool close() {
    --depth_;
    return depth_ > 0;
  }
  int depth_ = 0;
  bool wanted_ = false;
  bool started_ = false;
};

std::string type_from_manifest(const std::string& text, bool complete) {
  if (!complete) {
    BackupTypeScan scan;
    nlohmann::json::sax_parse(text, &scan);
    if (!scan.found) return "unknown";
    return scan.found->empty() ? core::BACKUP_TYPE_MANUAL : *scan.found;
  }
  nlohmann::json manifest = nlohmann::json::parse(text, nullptr, false);
  if (manifest.is_discarded() || !manifest.is_object()) return "unknown";
  auto type = manifest.find("backup_type");
  if (type == manifest.end() || !type->is_string() || type->get<std::string>().empty())
    return core::BACKUP_TYPE_MANUAL;
  return type->get<std::string>();
}

// The end-of-central-directory record where a writer without an archive
// comment puts it: a file cut short while copied does not end so.
bool ends_like_a_zip(const fs::path& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in || in.tellg() < 22) return false;
  in.seekg(-22, std::ios::end);
  char signature[4];
  return in.read(signature, 4) && std::string_view(signature, 4) == "PK\x05\x06";
}

BackupInfo describe(const BackupFile& file) {
  return BackupInfo{file.name, created_display(file.mtime), format_size(file.size), file.path,
                    backup_type_of(file.path)};
}

// A single-file database copy may have the document files copied with it
// into "<copy name without .sqlite3>-files/" beside it: that folder belongs to
// the copy and goes with it. A link of that name is not followed.
void remove_copied_files_folder(const fs::path& copy) {
  if (support::to_lower_ascii(copy.extension().string()) != ".sqlite3") return;
  const fs::path folder = copy.parent_path() / (copy.stem().string() + "-files");
  std::error_code ec;
  if (!fs::is_directory(fs::symlink_status(folder, ec))) return;
  fs::remove_all(folder, ec);
  if (ec) throw fs::filesystem_error("Cannot delete the files copied with the backup", folder, ec);
  core::backup_logger().log(support::LogLevel::Info,
                            "Deleted the files copied with an old backup: " + folder.string());
}

}  // namespace

std::string format_size(std::uintmax_t bytes) {
  if (bytes < 1024) return fmt::format("{} B", bytes);
  if (bytes < 1048576) return fmt::format("{:.1f} KB", static_cast<double>(bytes) / 1024);
  return fmt::format("{:.1f} MB", static_cast<double>(bytes) / 1048576);
}

std::string backup_type_of(const fs::path& path) {
  if (support::to_lower_ascii(path.extension().string()) != ".zip") return "legacy-db";
  try {
    // A backup of this system begins with its manifest: read it from there,
    // without the central directory of thousands of documents.
    if (std::optional<backups::LeadingMember> first =
            backups::read_leading_member(path, "backup_manifest.json", kManifestReadLimit);
        first && ends_like_a_zip(path))
      return type_from_manifest(first->content, first->complete);
    backups::ZipReader archive = backups::ZipReader::open(path, /*check_consistency=*/false);
    std::int64_t index = archive.find("backup_manifest.json");
    if (index < 0) return "unknown";
    bool complete = false;
    std::string text =
        archive.read_prefix(static_cast<std::uint64_t>(index), kManifestReadLimit, complete);
    return type_from_manifest(text, complete);
  } catch (const std::exception&) {
    return "unknown";
  }
}

std::vector<BackupInfo> list_backups() {
  std::vector<BackupInfo> items;
  for (const BackupFile& file : find_backup_files()) items.push_back(describe(file));
  return items;
}

std::string latest_backup_display() {
  try {
    // Only the newest file's time is shown: no archive is opened, no list kept.
    std::optional<struct timespec> newest;
    scan_backup_files([&](const fs::path&, const char*, const struct stat& st) {
      if (!newest || st.st_mtim.tv_sec > newest->tv_sec ||
          (st.st_mtim.tv_sec == newest->tv_sec && st.st_mtim.tv_nsec > newest->tv_nsec))
        newest = st.st_mtim;
    });
    if (newest) return created_display(*newest);
  } catch (const std::exception& e) {
    core::backup_logger().log(support::LogLevel::Warning,
                              std::string("Could not list backups: ") + e.what());
  }
  return "Nav pieejama";
}

BackupStats backup_stats() {
  BackupStats stats;
  stats.items = list_backups();
  stats.count = stats.items.size();
  if (!stats.items.empty()) {
    const BackupInfo& latest = stats.items.front();
    stats.latest_display = latest.created_display;
    stats.latest_name = latest.name;
    stats.latest_size = latest.size_display;
    stats.latest_type = latest.backup_type;
  }
  return stats;
}

std::vector<std::string> prune_old_backups(std::size_t keep) {
  std::vector<BackupFile> files = find_backup_files();
  std::vector<std::string> deleted;
  auto log_deleted = [&] {
    if (deleted.empty()) return;
    std::string names;
    for (const std::string& name : deleted) names += (names.empty() ? "" : ", ") + name;
    core::backup_logger().log(support::LogLevel::Info, "Deleted old backups: " + names);
  };
  for (std::size_t i = keep; i < files.size(); ++i) {
    std::error_code ec;
    bool removed = fs::remove(files[i].path, ec);
    if (ec && ec != std::errc::no_such_file_or_directory) {
      log_deleted();
      throw fs::filesystem_error("Cannot delete the backup", files[i].path, ec);
    }
    if (removed) deleted.push_back(files[i].name);
    remove_copied_files_folder(files[i].path);
  }
  log_deleted();
  return deleted;
}

core::ManualBackupResult create_manual_backup_zip() {
  core::ManualBackupResult result = core::create_manual_backup();
  core::backup_logger().log(support::LogLevel::Info,
                            fmt::format("Created manual ZIP backup {} size={}",
                                        result.path.filename().string(), result.size_bytes));
  return result;
}

fs::path latest_backup_folder() {
  const std::vector<BackupFile> files = find_backup_files();
  return files.empty() ? core::settings().backups_dir : files.front().path.parent_path();
}

fs::path open_backup_folder() {
  fs::create_directories(core::settings().backups_dir);
  const fs::path folder = latest_backup_folder();
  try {
    core::open_folder_in_file_manager(folder.string());
  } catch (const core::DocumentStorageError& e) {
    // This system's server opens no folders (the desktop window does): an
    // answer of the platform, not a fault, so it is no warning in the logs
    // each time the button is pressed.
    core::backup_logger().log(support::LogLevel::Info,
                              std::string("Backup folder not opened here: ") + e.what());
    throw BackupFolderOpenError("Backup mapi neizdevās atvērt.");
  } catch (const std::exception& e) {
    core::backup_logger().log(support::LogLevel::Warning,
                              std::string("Could not open backup folder: ") + e.what());
    throw BackupFolderOpenError("Backup mapi neizdevās atvērt.");
  }
  core::backup_logger().log(support::LogLevel::Info, "Opened backup folder " + folder.string());
  return folder;
}

}  // namespace tarvelo::services
