// The backup catalogue: every backup file under the backups folder (ZIP
// backups in `default/<year>/` and single-file copies), newest first by
// modification time; the newest one for the page context and the dashboard;
// pruning all but the newest; and the page-side actions (a ZIP backup,
// opening the backups folder).
//
// Nothing is cached: each call reads the folder again. Files that vanish
// while the folder is read are left out. Listing and pruning take no lock.
// Threads: any. Errors: std::filesystem errors for a folder that cannot be
// read or a file that cannot be deleted; BackupFolderOpenError.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/backup/backup_service.h"

namespace tarvelo::services {

inline constexpr std::string_view BACKUP_PATTERN = "tarvelo-backup-*.sqlite3";
inline constexpr std::array<std::string_view, 2> ZIP_BACKUP_PATTERNS = {"Tarvelo-*-backup-*.zip",
                                                                        "Tarvelo-backup-*.zip"};
inline constexpr std::size_t MAX_BACKUPS = 20;

class BackupFolderOpenError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct BackupInfo {
  std::string name;
  std::string created_display;  // dd.mm.yyyy hh:mm, Riga time
  std::string size_display;
  std::filesystem::path path;
  std::string backup_type = "manual";  // or "legacy-db", "unknown"
};

struct BackupStats {
  std::string latest_display = "Nav pieejama";
  std::string latest_name;
  std::string latest_size;
  std::string latest_type;
  std::size_t count = 0;
  std::vector<BackupInfo> items;
};

// "1023 B", "1.0 KB", "1.5 MB".
std::string format_size(std::uintmax_t bytes);

// The type of a backup file: "legacy-db" for a single-file copy, else the
// manifest's `backup_type` ("manual" when it has none), or "unknown" for a
// ZIP that cannot be read or has no readable manifest.
std::string backup_type_of(const std::filesystem::path& path);

std::vector<BackupInfo> list_backups();
// The newest backup's time, or "Nav pieejama"; never throws.
std::string latest_backup_display();
BackupStats backup_stats();
// Deletes every backup after the newest `keep`, a single-file copy with the
// "-files/" folder of documents copied beside it; answers the deleted names.
std::vector<std::string> prune_old_backups(std::size_t keep = MAX_BACKUPS);

// A manual ZIP backup into its default folder.
core::ManualBackupResult create_manual_backup_zip();
// The folder the backups are looked for in: that of the newest backup (the
// one the backup page names; backups lie in folders of their own below the
// backups folder), or the backups folder while there is none.
std::filesystem::path latest_backup_folder();
// Prepares the backups folder and asks the system to show
// latest_backup_folder(), answering it; where it cannot,
// BackupFolderOpenError "Backup mapi neizdevās atvērt.". A system that
// opens no folders from the server (this one: the desktop window opens it) is
// logged as information, any other failure as a warning.
std::filesystem::path open_backup_folder();

}  // namespace tarvelo::services
