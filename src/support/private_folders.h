// Folders of the data home: created readable, writable and searchable by
// their owner only (0700), since they hold the database, session keys,
// password hashes and documents. Folders that already exist keep their
// permissions.
//
// Errors: std::filesystem::filesystem_error, as fs::create_directories.
// Thread-safe (another process creating the same folder is no error).
#pragma once

#include <filesystem>

namespace tarvelo::support {

// Creates `folder` and every missing parent with mode 0700; true when it
// created the folder itself.
bool create_private_directories(const std::filesystem::path& folder);

}  // namespace tarvelo::support
