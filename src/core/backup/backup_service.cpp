// The manual ZIP backup from start to end.
#include "core/backup/backup_service.h"

#include "core/backup/backup_exports.h"
#include "core/backup/backup_manifest.h"
#include "core/backup/backup_publish.h"
#include "core/backup/backup_snapshot.h"
#include "core/backup/backup_workspace.h"
#include "core/profile_storage.h"

namespace tarvelo::core {

namespace {

// The steps run in the order they depend on: leftovers of interrupted backups go before the new
// workspace exists, and the one export collection feeds both the manifest and the writer, so the
// archive holds what its manifest lists.
ManualBackupResult run_manual_backup(const std::filesystem::path& output_dir) {
  ensure_profile_storage_dirs();
  remove_interrupted_backup_leftovers();
  SnapshotFolder folder;
  std::filesystem::path snapshot = create_sqlite_snapshot(folder.database_path());
  ExportCollection exports = collect_backup_exports();
  nlohmann::json manifest = build_backup_manifest(snapshot, BACKUP_TYPE_MANUAL, &exports);
  ManualBackupResult result;
  // The workspace gives the temporary archive its id and notes it, so a later start can remove it
  // if this process dies.
  result.path = write_backup_zip(snapshot, manifest, output_dir, &exports, &folder);
  result.size_bytes = std::filesystem::file_size(result.path);
  // Moved only after the write, so it includes any changed_while_reading entry the writer added.
  result.manifest = std::move(manifest);
  result.skipped = std::move(exports.skipped);
  return result;
}

}  // namespace

ManualBackupResult create_manual_backup(const std::filesystem::path& output_dir) {
  try {
    return run_manual_backup(output_dir);
  } catch (const std::filesystem::filesystem_error& e) {
    // A full disk is said plainly, wherever the backup met it.
    if (e.code() == std::errc::no_space_on_device)
      throw BackupDiskSpaceError(std::string("The disk is full: ") + e.what(), 0, 0);
    // Every other operating system cause reaches the caller unchanged.
    throw;
  }
}

}  // namespace tarvelo::core
