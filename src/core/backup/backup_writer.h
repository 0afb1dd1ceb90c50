// The layout writer: one backup archive in the member order of the format -
// manifest, profile.json, the database snapshot, the media trees, the profile
// settings, the collected documents, then the VIES evidence folders.
//
// The members are the collection's (core/backup/backup_exports.h), whose names are
// already unique; a name the entry rules refuse is still never written.
// Folders get their entries before the first member below them. A file is
// read while the archive is written, so the writer notes every file whose
// size, times or identity differ after writing from before, or whose member
// is not as long as the file was: its member may be torn, and the caller
// decides what to do. Threads: any. Errors: backups::ZipError for a file that
// cannot be read or written.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/backup/backup_exports.h"
#include "core/backup/zip_plan.h"

namespace tarvelo::core {

struct BackupArchiveWrite {
  // The member names of the files that changed while they were read.
  std::vector<std::string> changed;
  // The uncompressed bytes the members were written with (a file that grew
  // while it was read counts at its larger size): the most the archive may
  // declare when it is read back.
  std::uint64_t declared_bytes = 0;
};

// The most disk the archive of these members may take, files at their
// present sizes (see backups::zip_space_need).
backups::ZipSpaceNeed backup_archive_space_need(const std::filesystem::path& snapshot_path,
                                                const std::string& manifest_text,
                                                const ExportCollection& exports);

// Writes the archive into `zip_path` (replacing what is there); `parallel`
// as for backups::write_zip.
BackupArchiveWrite write_backup_archive(const std::filesystem::path& zip_path,
                                        const std::filesystem::path& snapshot_path,
                                        const std::string& manifest_text,
                                        const ExportCollection& exports, bool parallel = true);

// Tests: called with each file's path after its state was taken and before
// the archive reads it (empty function: none).
void set_backup_file_read_hook_for_tests(std::function<void(const std::filesystem::path&)> hook);

}  // namespace tarvelo::core
