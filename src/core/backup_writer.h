// The layout writer: one backup archive in the member order of the format -
// manifest, profile.json, the database snapshot, the media trees, the profile
// settings, the collected documents, then the VIES evidence folders.
//
// Every member name passes the entry rules first; a name they refuse, a link,
// a file outside its tree and a name already written (compared
// case-insensitively) are skipped. Folders get their entries before the first
// member below them. Threads: any. Errors: backups::ZipError for a file that
// cannot be read or written.
#pragma once

#include <filesystem>
#include <string>

#include "core/backup_exports.h"

namespace tarvelo::core {

// Writes the archive into `zip_path` (replacing what is there).
void write_backup_archive(const std::filesystem::path& zip_path,
                          const std::filesystem::path& snapshot_path,
                          const std::string& manifest_text, const ExportCollection& exports);

}  // namespace tarvelo::core
