// Writing the members of a backup archive in their order.
#include "core/backup/backup_writer.h"

#include <sys/stat.h>

#include <algorithm>
#include <ctime>
#include <mutex>
#include <optional>

#include "core/backup/backup_tree.h"
#include "core/backup/zip_archive.h"
#include "core/backup/zip_plan.h"
#include "core/backup/zip_security.h"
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

// What tells one version of a file from another: a rewrite changes its
// modification or change time, a replacement its inode, most also its size.
struct FileState {
  // The defaulted `==` compares all five fields, so a change in any of them marks a new version.
  dev_t device = 0;
  ino_t inode = 0;
  std::uint64_t size = 0;
  std::int64_t mtime_ns = 0;
  std::int64_t ctime_ns = 0;
  bool operator==(const FileState&) const = default;
};

// `stat` follows links; a file that is missing or cannot be stated gives nullopt.
std::optional<FileState> file_state(const fs::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  auto ns = [](const timespec& t) {
    // Seconds times 10^9 plus nanoseconds: 2 s and 5 ns gives 2000000005.
    return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
  };
  return FileState{st.st_dev, st.st_ino, static_cast<std::uint64_t>(st.st_size), ns(st.st_mtim),
                   ns(st.st_ctim)};
}

std::mutex hook_mutex;
// Guarded by `hook_mutex`; empty unless a test set it.
std::function<void(const fs::path&)> read_hook;

void run_read_hook(const fs::path& path) {
  // The hook is copied under the lock and called outside it, so a hook may itself replace the
  // hook.
  std::function<void(const fs::path&)> hook;
  {
    std::lock_guard lock(hook_mutex);
    hook = read_hook;
  }
  if (hook) hook(path);
}

// The members of the archive in their order, each name checked once.
class ArchivePlan {
 public:
  // One timestamp, taken when the plan is built, serves the manifest and every folder member.
  ArchivePlan() : now_(std::chrono::system_clock::to_time_t(support::now_utc())) {}

  void add_manifest(const std::string& text) {
    names_.insert("backup_manifest.json");
    // The manifest is added first and skips the name check.
    members_.push_back({Member::Kind::Bytes, "backup_manifest.json", text, {}, now_});
  }

  // A file member under `name`, after the folders on its path.
  void add_file(const std::string& name, const fs::path& source) {
    // Disallowed or duplicate names are dropped silently, so the first member added under a name
    // wins.
    if (!backups::backup_zip_entry_is_allowed(name, false) || names_.contains(name)) return;
    // Parents come before the file: "exports/pdf/a.pdf" first adds "exports" and "exports/pdf".
    add_parents(name);
    names_.insert(name);
    members_.push_back({Member::Kind::File, name, {}, source, 0});
  }

  // A folder member for `name` (without its final "/") and its parents.
  void add_folder(const std::string& name) {
    add_parents(name);
    add_one_folder(name);
  }

  backups::ZipSpaceNeed space_need() const { return backups::zip_space_need(members_); }

  // Writes the archive; answers the files that changed meanwhile and the
  // uncompressed bytes put in.
  BackupArchiveWrite write(const fs::path& zip_path, bool parallel) const {
    // Each file's state is taken before writing, so it can be compared with its state afterwards.
    std::vector<std::optional<FileState>> before(members_.size());
    for (std::size_t i = 0; i < members_.size(); ++i) {
      if (members_[i].kind != Member::Kind::File) continue;
      before[i] = file_state(members_[i].source);
      // The hook runs after the state is captured and before writing, so a test that touches the
      // file here sees it reported as changed.
      run_read_hook(members_[i].source);
    }
    backups::write_zip(zip_path, members_, parallel);

    BackupArchiveWrite result;
    // The archive just written is reopened, without the consistency check, to read the stored
    // sizes.
    backups::ZipReader zip = backups::ZipReader::open(zip_path, false);
    for (std::size_t i = 0; i < members_.size(); ++i) {
      // Byte members count their exact length.
      if (members_[i].kind == Member::Kind::Bytes)
        result.declared_bytes += members_[i].bytes.size();
      if (!before[i]) continue;
      const std::optional<std::uint64_t> archived = zip.size(members_[i].name);
      // Takes the larger of the size before and the archived size: 100 before and 120 archived
      // counts 120.
      result.declared_bytes += std::max<std::uint64_t>(before[i]->size, archived.value_or(0));
      // A size mismatch, a missing member, a vanished file, or any changed stat field marks the
      // file as changed.
      if (archived != before[i]->size || file_state(members_[i].source) != before[i])
        result.changed.push_back(members_[i].name);
    }
    return result;
  }

 private:
  void add_parents(const std::string& name) {
    // Every prefix ending before a slash: "a/b/c" gives "a" and "a/b".
    for (std::size_t slash = name.find('/'); slash != std::string::npos;
         slash = name.find('/', slash + 1))
      add_one_folder(name.substr(0, slash));
  }

  void add_one_folder(const std::string& name) {
    // Folder names are checked as folders; an invalid or already planned name is skipped.
    if (!backups::backup_zip_entry_is_allowed(name, true) || names_.contains(name)) return;
    names_.insert(name);
    members_.push_back({Member::Kind::Directory, name, {}, {}, now_});
  }

  std::vector<Member> members_;
  backups::BackupEntryNameSet names_;
  std::time_t now_;
};

}  // namespace

// Replaces the hook under the lock; an empty function turns it off.
void set_backup_file_read_hook_for_tests(std::function<void(const fs::path&)> hook) {
  std::lock_guard lock(hook_mutex);
  read_hook = std::move(hook);
}

namespace {

ArchivePlan plan_archive(const fs::path& snapshot_path, const std::string& manifest_text,
                         const ExportCollection& exports) {
  ArchivePlan archive;
  archive.add_manifest(manifest_text);
  std::error_code ec;
  fs::path profile_json = get_profile_json_path();
  // `is_regular_file` follows links, so the separate `is_symlink` check is what keeps a linked
  // `profile.json` out.
  if (fs::is_regular_file(profile_json, ec) && !fs::is_symlink(profile_json, ec))
    archive.add_file("profile.json", profile_json);
  // The snapshot goes under the exact name the verification looks for.
  archive.add_file("data/db.sqlite3", snapshot_path);
  // Media, config, pdf, xml, then VAT evidence: with first-added-wins, earlier collections take a
  // clashing name.
  for (const std::vector<ExportDocument>* tree : {&exports.media, &exports.config})
    for (const ExportDocument& doc : *tree) archive.add_file(doc.archive_path, doc.source_path);
  for (const ExportTypeCollection* collection : {&exports.pdf, &exports.xml, &exports.vat_evidence})
    for (const ExportDocument& doc : collection->files)
      archive.add_file(doc.archive_path, doc.source_path);

  // Every VIES evidence folder has its entry, also an empty one.
  fs::path exports_root = get_profile_exports_dir();
  // A missing exports folder walks as an empty list, adding no folders.
  for (const TreeEntry& entry : walk_tree(exports_root)) {
    if (!entry.is_dir || entry.is_link) continue;
    std::string leaf = entry.path.filename().string();
    // The leaf is compared through `backup_entry_name_key`, so the match follows that key's rules
    // rather than the raw bytes.
    if (backups::backup_entry_name_key(leaf) != "vat_evidence") continue;
    std::string name = "exports/" + entry.relative;
    // Only canonical names get a folder member; other folders are left out.
    if (backups::is_canonical_backup_zip_entry_name(name)) archive.add_folder(name);
  }
  return archive;
}

}  // namespace

// Each call builds the plan afresh from its inputs.
backups::ZipSpaceNeed backup_archive_space_need(const fs::path& snapshot_path,
                                                const std::string& manifest_text,
                                                const ExportCollection& exports) {
  return plan_archive(snapshot_path, manifest_text, exports).space_need();
}

// Builds the same plan as `backup_archive_space_need` for the same inputs, then writes it.
BackupArchiveWrite write_backup_archive(const fs::path& zip_path, const fs::path& snapshot_path,
                                        const std::string& manifest_text,
                                        const ExportCollection& exports, bool parallel) {
  return plan_archive(snapshot_path, manifest_text, exports).write(zip_path, parallel);
}

}  // namespace tarvelo::core
