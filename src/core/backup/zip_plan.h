// Writing a whole archive from a list of members in their order. Many large
// files are compressed by a few threads at once, each into a part archive
// beside the target, whose compressed members are then copied into the
// target in order; the part archives are removed in every case.
//
// Threads: the call blocks until the archive is written; it may be made from
// any thread. Errors: ZipError (a file that cannot be read, a full disk).
#pragma once

#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

namespace tarvelo::backups {

struct ZipPlanMember {
  enum class Kind { Directory, Bytes, File };
  Kind kind = Kind::File;
  std::string name;              // a folder's without its final "/"
  std::string bytes;             // Bytes
  std::filesystem::path source;  // File: read when written, with its own time
  std::time_t mtime = 0;         // Directory and Bytes
};

void write_zip(const std::filesystem::path& path, const std::vector<ZipPlanMember>& members);

}  // namespace tarvelo::backups
