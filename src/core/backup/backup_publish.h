// Publishing a backup: the archive is written to a temporary file beside its
// final place, verified, forced to disk, and renamed to a final name that is
// chosen while the publishing lock is held, so two backups in the same second
// get different names and a rename never replaces an existing archive.
//
// Files in the output folder: the backups ("Tarvelo-default-backup-
// YYYYMMDD-HHMMSS[-n].zip"), their temporary files ("." + final name + "." +
// random part + ".tmp") and the lock file ".backup-publish.lock" (one NUL
// byte, kept). Threads: any; the lock serialises threads of this process and
// other processes. Errors: ManualBackupError from the verification,
// std::filesystem::filesystem_error for the operating system's causes.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>

#include <nlohmann/json.hpp>

#include "core/backup/backup_exports.h"
#include "core/backup/backup_workspace.h"

namespace tarvelo::core {

// The first free name for a backup published at `when` (local time) in `folder`.
std::filesystem::path next_backup_destination(const std::filesystem::path& folder,
                                              std::chrono::system_clock::time_point when);

// The output folder of a backup started at `when`: `output_dir` when given,
// else the local year's folder in the profile's backups folder.
std::filesystem::path backup_output_folder(const std::filesystem::path& output_dir,
                                           std::chrono::system_clock::time_point when);

// Held while a backup receives its final name: an in-process mutex, then an
// exclusive lock on the lock file of `folder` that waits for other processes.
class BackupPublishLock {
 public:
  explicit BackupPublishLock(const std::filesystem::path& folder);
  ~BackupPublishLock();
  BackupPublishLock(const BackupPublishLock&) = delete;
  BackupPublishLock& operator=(const BackupPublishLock&) = delete;

 private:
  std::unique_lock<std::mutex> guard_;
  int fd_ = -1;
};

// Writes, verifies and publishes the archive of `snapshot_path` with
// `manifest`; collects the documents itself when `export_documents` is null.
// A file that changed while it was read is read again, up to three writes in
// all; files that still change are named in `manifest` (`changed_while_reading`
// and a readiness warning), which the archive then holds. The temporary
// archive carries the id of `workspace` and is noted there, so the clean-up
// of a later start can remove it should this process die; without one it
// gets a random id. Returns the published path. After a failure no file is
// left behind.
//
// Before the temporary file is made, the free space of the output folder is
// compared with the most the archive may take (a parallel write also needs
// room for its part archives, else the archive is written by one thread):
// too little gives BackupDiskSpaceError, and nothing is written. A disk that
// fills up while writing gives BackupDiskSpaceError too; any other libzip
// failure a ManualBackupError with libzip's description.
std::filesystem::path write_backup_zip(const std::filesystem::path& snapshot_path,
                                       nlohmann::json& manifest,
                                       const std::filesystem::path& output_dir,
                                       const ExportCollection* export_documents = nullptr,
                                       const SnapshotFolder* workspace = nullptr);

// Tests: answers the free space of a folder in place of the file system
// (empty function: ask the file system).
void set_backup_free_space_for_tests(
    std::function<std::uintmax_t(const std::filesystem::path&)> probe);

}  // namespace tarvelo::core
