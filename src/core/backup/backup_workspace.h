// The private work folder of one running backup, and the clean-up of what
// killed backups left behind.
//
// A backup works in `.work/<id>/` of the backups folder (0700, inside the
// data home): the database snapshot and a note naming its temporary archive.
// `.work/<id>.lock` beside it stays locked while the backup runs, so any
// process can tell a live backup from the leftovers of a dead one: the lock
// dies with its process. The temporary archive carries the same id
// ("." + final name + "." + id + ".tmp"), so one found in a backups folder
// can be traced to its backup.
//
// Threads: any; each object is used by one thread. Errors:
// std::filesystem::filesystem_error when the folder or its lock cannot be made.
#pragma once

#include <filesystem>
#include <string>

namespace tarvelo::core {

class SnapshotFolder {
 public:
  // Makes the folder and takes its lock.
  SnapshotFolder();
  // Removes the folder with everything in it, then lets go of the lock.
  ~SnapshotFolder();
  SnapshotFolder(const SnapshotFolder&) = delete;
  SnapshotFolder& operator=(const SnapshotFolder&) = delete;

  const std::string& id() const { return id_; }
  const std::filesystem::path& path() const { return path_; }
  // `db.sqlite3` inside it.
  std::filesystem::path database_path() const { return path_ / "db.sqlite3"; }
  // Records the temporary archive of this backup; called before it is made.
  void note_temporary_archive(const std::filesystem::path& archive) const;

 private:
  std::string id_;
  std::filesystem::path path_;
  std::filesystem::path lock_path_;
  int lock_fd_ = -1;
};

// Removes the work folders, snapshots and temporary archives of backups that
// no longer run (also temporary archives in folders given with --output-dir,
// which the work folder names), and the snapshot folders that older versions
// left in the system's temporary folder. Each removal is logged; a removal
// that fails is logged and skipped. Answers the number of paths removed.
int remove_interrupted_backup_leftovers();

}  // namespace tarvelo::core
