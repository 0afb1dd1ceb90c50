// The manual ZIP backup: a consistent snapshot of the live database, the
// documents the records refer to and those found in the profile's exports
// folder, the media and the profile settings, packed, verified, forced to
// disk and published under a final name chosen under the publishing lock.
//
// The pieces live beside this file: backup_snapshot.h, backup_exports.h,
// backup_manifest.h, backup_writer.h, backup_verify.h, backup_publish.h.
// Every message is English; pages show their own texts instead.
//
// Only the files that include this header pay for the JSON library.
//
// Threads: backups may run at the same time in one process and across
// processes; each writes its own temporary file and only the naming and the
// rename are serialised. Errors: ManualBackupError with a fixed message (a
// BackupDiskSpaceError when the disk cannot hold the backup), or
// std::filesystem::filesystem_error for the operating system's other causes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/backup/backup_exports.h"

namespace tarvelo::core {

inline constexpr int BACKUP_SCHEMA_VERSION = 1;
inline constexpr const char* BACKUP_TYPE_MANUAL = "manual";

class ManualBackupError : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

// The disk of the output folder cannot hold the backup. Found before
// writing, the error carries the bytes needed and free; met while writing
// (the disk filled meanwhile), both are 0.
class BackupDiskSpaceError : public ManualBackupError {
 public:
  BackupDiskSpaceError(const std::string& message, std::uintmax_t needed_bytes,
                       std::uintmax_t free_bytes)
      : ManualBackupError(message), needed_bytes_(needed_bytes), free_bytes_(free_bytes) {}
  std::uintmax_t needed_bytes() const { return needed_bytes_; }
  std::uintmax_t free_bytes() const { return free_bytes_; }

 private:
  std::uintmax_t needed_bytes_ = 0;
  std::uintmax_t free_bytes_ = 0;
};

struct ManualBackupResult {
  std::filesystem::path path;  // the published ZIP
  std::uintmax_t size_bytes = 0;
  nlohmann::json manifest;  // as the archive holds it
  // What the archive leaves out, as `skipped_files` names it, with each
  // path's own bytes.
  std::vector<SkippedBackupFile> skipped;
};

// Runs a whole backup into `output_dir`, or into the year folder of the
// profile's backups folder when it is empty.
ManualBackupResult create_manual_backup(const std::filesystem::path& output_dir = {});

}  // namespace tarvelo::core
