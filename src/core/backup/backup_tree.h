// A folder tree as a backup reads it: every file and folder below a root in
// path order, with links marked, and on request the special files (FIFOs,
// sockets, devices) that no backup can hold. Links to folders are not followed.
//
// Entries that vanish while the tree is read are left out; a folder that
// cannot be read throws std::filesystem::filesystem_error. Threads: any.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace tarvelo::core {

struct TreeEntry {
  std::filesystem::path path;  // root / relative
  std::string relative;        // segments joined with "/", the bytes as on the disk
  bool is_dir = false;
  bool is_link = false;
  // "fifo", "socket" or "device" for an entry that is none of a file, a
  // folder and a link; empty otherwise.
  std::string special;
};

// The entries below `root` (not `root` itself), each folder before its content,
// siblings sorted by name. A missing root gives an empty list. FIFOs, sockets
// and devices are among them only `with_special`, for callers that name what
// they leave out.
std::vector<TreeEntry> walk_tree(const std::filesystem::path& root, bool with_special = false);

// True when `entry` is a file (a link only when it points at a regular file)
// that, with links resolved, lies inside `resolved_root`.
bool is_file_inside(const TreeEntry& entry, const std::filesystem::path& resolved_root);

// The resolved form of a file found by walk_tree below `resolved_root`.
std::filesystem::path resolved_entry_path(const TreeEntry& entry,
                                          const std::filesystem::path& resolved_root);

}  // namespace tarvelo::core
