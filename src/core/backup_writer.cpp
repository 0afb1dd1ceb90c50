// Writing the members of a backup archive in their order.
#include "core/backup_writer.h"

#include <ctime>

#include "backups/zip_plan.h"
#include "backups/zip_security.h"
#include "core/backup_tree.h"
#include "core/logger.h"
#include "core/path_guards.h"
#include "core/profile_storage.h"
#include "core/settings.h"
#include "support/clock.h"
#include "support/text.h"

namespace tarvelo::core {
namespace fs = std::filesystem;
namespace {

using Member = backups::ZipPlanMember;

// The members of the archive in their order, each name checked once.
class ArchivePlan {
 public:
  // One timestamp taken at construction is given to the manifest and every folder member, so they
  // all share the same mtime.
  ArchivePlan() : now_(std::chrono::system_clock::to_time_t(support::now_utc())) {}

  // The manifest is the first member, and its name enters `names_` first, so a later file under
  // that name is skipped.
  void add_manifest(const std::string& text) {
    names_.insert("backup_manifest.json");
    members_.push_back({Member::Kind::Bytes, "backup_manifest.json", text, {}, now_});
  }

  // A file member under `name`, after the folders on its path.
  void add_file(const std::string& name, const fs::path& source) {
    // A refused name, or one already taken up to case, is dropped without a message; the first add
    // of a name wins, so call order decides which source ends up in the archive.
    if (!backups::backup_zip_entry_is_allowed(name, false) || names_.contains(name)) return;
    // Parents before the file: "media/a/b.png" yields "media", "media/a", then the file.
    add_parents(name);
    names_.insert(name);
    // Only the source path is stored; its bytes are read when `write_zip` runs, and file members
    // get an mtime of 0 here.
    members_.push_back({Member::Kind::File, name, {}, source, 0});
  }

  // A folder member for `name` (without its final "/") and its parents.
  void add_folder(const std::string& name) {
    add_parents(name);
    add_one_folder(name);
  }

  // Every file of the tree at `root` as `prefix` + "/" + its path below it.
  void add_tree(const fs::path& root, const std::string& prefix) {
    // Resolved once, so every walked entry is tested against the same real root; links and entries
    // that resolve outside it are skipped.
    fs::path resolved_root = resolve_path(root);
    for (const TreeEntry& entry : walk_tree(root)) {
      if (entry.is_dir || entry.is_link || !is_file_inside(entry, resolved_root)) continue;
      std::string name = prefix + "/" + entry.relative;
      // A name that normalisation would change is skipped rather than archived under a different
      // spelling; the warning names the tree's root, not the file.
      if (!backups::is_canonical_backup_zip_entry_name(name)) {
        backup_logger().log(support::LogLevel::Warning,
                            "Skipped a file whose name cannot be archived in " + root.string());
        continue;
      }
      add_file(name, entry.path);
    }
  }

  // Nothing touches `zip_path` before this call; the planned members go to `write_zip` in the
  // order they were added.
  void write(const fs::path& zip_path) const { backups::write_zip(zip_path, members_); }

 private:
  // One folder per "/" in the name: "a/b/c" gives "a" then "a/b"; the last segment is left to the
  // caller.
  void add_parents(const std::string& name) {
    for (std::size_t slash = name.find('/'); slash != std::string::npos;
         slash = name.find('/', slash + 1))
      add_one_folder(name.substr(0, slash));
  }

  void add_one_folder(const std::string& name) {
    // A refused or already present folder is skipped, but the members below it are still added by
    // their own calls.
    if (!backups::backup_zip_entry_is_allowed(name, true) || names_.contains(name)) return;
    names_.insert(name);
    members_.push_back({Member::Kind::Directory, name, {}, {}, now_});
  }

  std::vector<Member> members_;
  backups::BackupEntryNameSet names_;
  std::time_t now_;
};

}  // namespace

// The order of the calls below is the member order of the archive.
void write_backup_archive(const fs::path& zip_path, const fs::path& snapshot_path,
                          const std::string& manifest_text, const ExportCollection& exports) {
  ArchivePlan archive;
  archive.add_manifest(manifest_text);
  std::error_code ec;
  fs::path profile_json = get_profile_json_path();
  // Only a regular file that is not a link is archived; a failed status check leaves `ec` set and
  // is taken as "not there".
  if (fs::is_regular_file(profile_json, ec) && !fs::is_symlink(profile_json, ec))
    archive.add_file("profile.json", profile_json);
  archive.add_file("data/db.sqlite3", snapshot_path);
  archive.add_tree(get_profile_media_dir(), "media");
  // This tree comes after "media", so names the media tree already added are skipped here.
  if (!settings().company_logos_dir.empty())
    archive.add_tree(settings().company_logos_dir, "media/company_logos");
  archive.add_tree(get_profile_config_dir(), "config");
  // Collected documents in PDF, XML, VIES evidence order; their archive paths were worked out
  // during collection and pass the same allow and duplicate tests.
  for (const ExportTypeCollection* collection : {&exports.pdf, &exports.xml, &exports.vat_evidence})
    for (const ExportDocument& doc : collection->files)
      archive.add_file(doc.archive_path, doc.source_path);

  // Every VIES evidence folder has its entry, also an empty one.
  fs::path exports_root = get_profile_exports_dir();
  // Walks the exports tree again for folders only, so an evidence folder with no files still gets
  // its directory entry.
  for (const TreeEntry& entry : walk_tree(exports_root)) {
    if (!entry.is_dir || entry.is_link) continue;
    std::string leaf = entry.path.filename().string();
    // Compares the leaf's case-folded key, so a folder spelled "VAT_Evidence" on disk also
    // matches; `add_folder` brings its parents along.
    if (backups::backup_entry_name_key(leaf) != "vat_evidence") continue;
    std::string name = "exports/" + entry.relative;
    if (backups::is_canonical_backup_zip_entry_name(name)) archive.add_folder(name);
  }
  archive.write(zip_path);
}

}  // namespace tarvelo::core
