// Writing a whole archive from a list of members in their order. Many large
// files are compressed by a few threads at once, each into a part archive
// beside the target, whose compressed members are then copied into the
// target in order; the part archives are removed in every case.
//
// Threads: the call blocks until the archive is written; it may be made from
// any thread. Errors: ZipError (a file that cannot be read, a full disk).
#pragma once

#include <cstdint>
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

// With `parallel` false, one thread writes every member straight into the
// target: slower, but the disk never holds the part archives beside it.
void write_zip(const std::filesystem::path& path, const std::vector<ZipPlanMember>& members,
               bool parallel = true);

// How much disk a write of `members` may take at most, files at their present
// sizes: the archive alone (`sequential`), and the archive with its part
// archives beside it (`parallel`, when write_zip would use them).
struct ZipSpaceNeed {
  std::uintmax_t sequential = 0;
  std::uintmax_t parallel = 0;
};
ZipSpaceNeed zip_space_need(const std::vector<ZipPlanMember>& members);

}  // namespace tarvelo::backups
