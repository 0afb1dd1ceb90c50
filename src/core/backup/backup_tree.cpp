// Walking a folder tree for a backup.
#include "core/backup/backup_tree.h"

#include <algorithm>

#include "core/path_guards.h"

namespace tarvelo::core {
namespace fs = std::filesystem;
namespace {

// Only FIFOs, sockets, block and character devices get a label. Any other type, such as
// `file_type::unknown`, gives nullptr, so `walk` drops that entry even with `with_special`.
const char* special_kind(fs::file_status status) {
  switch (status.type()) {
    case fs::file_type::fifo:
      return "fifo";
    case fs::file_type::socket:
      return "socket";
    case fs::file_type::block:
    case fs::file_type::character:
      return "device";
    default:
      return nullptr;
  }
}

// Collects one folder's direct children, sorts them, then appends each child and recurses right
// after appending a folder. This gives pre-order, for example "a", "a/x", "b".
void walk(const fs::path& dir, const std::string& prefix, bool with_special,
          std::vector<TreeEntry>& out) {
  std::vector<TreeEntry> children;
  std::error_code ec;
  fs::directory_iterator it(dir, ec);
  if (ec) {
    // A missing folder (the root, or a subfolder removed meanwhile) ends this branch quietly; any
    // other error throws.
    if (ec == std::errc::no_such_file_or_directory) return;
    throw fs::filesystem_error("Cannot read folder", dir, ec);
  }
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) throw fs::filesystem_error("Cannot read folder", dir, ec);
    std::error_code status_ec;
    // `symlink_status` classifies the link itself, not its target, so a link to a folder has
    // `is_dir` false and is never descended.
    fs::file_status status = it->symlink_status(status_ec);
    if (status_ec) continue;  // gone meanwhile
    TreeEntry entry;
    entry.path = it->path();
    std::string name = it->path().filename().string();
    entry.relative = prefix.empty() ? name : prefix + "/" + name;
    entry.is_link = fs::is_symlink(status);
    entry.is_dir = fs::is_directory(status);
    if (!entry.is_link && !entry.is_dir && !fs::is_regular_file(status)) {
      const char* kind = special_kind(status);
      if (!with_special || !kind) continue;
      entry.special = kind;
    }
    children.push_back(std::move(entry));
  }
  // Compares the native name bytes, so the order does not depend on locale: "B" sorts before "a".
  std::sort(children.begin(), children.end(), [](const TreeEntry& a, const TreeEntry& b) {
    return a.path.filename().native() < b.path.filename().native();
  });
  for (TreeEntry& child : children) {
    bool descend = child.is_dir;
    // The path and relative name are copied first because `child` is moved into `out` on the next
    // line.
    fs::path path = child.path;
    std::string relative = child.relative;
    out.push_back(std::move(child));
    if (descend) walk(path, relative, with_special, out);
  }
}

}  // namespace

std::vector<TreeEntry> walk_tree(const fs::path& root, bool with_special) {
  std::vector<TreeEntry> entries;
  walk(root, "", with_special, entries);
  return entries;
}

fs::path resolved_entry_path(const TreeEntry& entry, const fs::path& resolved_root) {
  // Without links on the way (folder links are not followed) the file is
  // where the walk found it.
  if (!entry.is_link) return resolved_root / fs::path(entry.relative);
  std::error_code ec;
  // `canonical` follows every link; a dangling or looping link sets `ec` and yields an empty path.
  fs::path target = fs::canonical(entry.path, ec);
  return ec ? fs::path() : target;
}

bool is_file_inside(const TreeEntry& entry, const fs::path& resolved_root) {
  // Folders and special files never count as files.
  if (entry.is_dir || !entry.special.empty()) return false;
  if (!entry.is_link) return true;
  std::error_code ec;
  // `is_regular_file` follows the link, so a link to a folder or a dangling link is rejected here.
  if (!fs::is_regular_file(entry.path, ec)) return false;
  fs::path target = resolved_entry_path(entry, resolved_root);
  // An empty path from a failed resolution is refused before the containment test.
  return !target.empty() && is_within(target, resolved_root);
}

}  // namespace tarvelo::core
