// The single-file database copy.
#include "backups/services.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <fmt/format.h>

#include "core/backup/backup_manifest.h"
#include "core/backup/backup_service.h"
#include "core/backup/backup_snapshot.h"
#include "core/logger.h"
#include "core/settings.h"
#include "framework/model_query.h"
#include "support/clock.h"
#include "support/crypto.h"

namespace tarvelo::backups {
namespace fs = std::filesystem;
namespace {

// Fields are zero-padded to fixed widths (year 4 digits, the others 2, microseconds 6) in Riga
// local time. Two copies get the same name only if they fall within the same microsecond.
std::string copy_name(std::chrono::system_clock::time_point when) {
  support::LocalDateTime t = support::riga_local_time(when);
  return fmt::format("tarvelo-backup-{:04}{:02}{:02}-{:02}{:02}{:02}-{:06}.sqlite3",
                     static_cast<int>(t.date.year()), static_cast<unsigned>(t.date.month()),
                     static_cast<unsigned>(t.date.day()), t.hour, t.minute, t.second,
                     t.microsecond);
}

// The copy carries the times of the database file, as a file copy would.
void copy_times(const fs::path& from, const fs::path& to) {
  struct stat st {};
  // If stat fails the copy keeps its own times. The utimensat result is not checked either.
  if (::stat(from.c_str(), &st) != 0) return;
  // utimensat takes the access time first and the modification time second.
  struct timespec times[2] = {st.st_atim, st.st_mtim};
  ::utimensat(AT_FDCWD, to.c_str(), times, 0);
}

}  // namespace

// Delegates to core::calculate_checksum.
std::string sha256_file(const fs::path& path) { return core::calculate_checksum(path); }

BackupMetadata create_backup(std::string_view reason) {
  const core::Settings& settings = core::settings();
  const fs::path source = settings.database_path();
  std::error_code ec;
  // A missing database is reported before the backups folder is created.
  if (!fs::is_regular_file(source, ec)) throw BackupError("SQLite datubāze nav atrasta.");
  fs::create_directories(settings.backups_dir);
  const std::string name = copy_name(support::now_utc());
  const fs::path target = settings.backups_dir / name;
  // Written under a hidden name first, so the catalogue never lists half a copy.
  const fs::path partial = settings.backups_dir / ("." + name + ".partial");
  bool valid = false;
  try {
    // The returned flag says whether the copy passed its integrity check. Only ManualBackupError
    // is translated; the half-written file is removed first.
    valid = core::copy_sqlite_database(source, partial);
  } catch (const core::ManualBackupError&) {
    fs::remove(partial, ec);
    throw BackupError("Datubāzes kopiju neizdevās izveidot.");
  }
  // Renaming only after the copy is complete means the final name never points to a partial file.
  fs::rename(partial, target);
  copy_times(source, target);
  // The checksum and size are taken from the file under its final name.
  const std::string checksum = sha256_file(target);

  const framework::Model<BackupMetadata>& model = backup_metadata_model();
  // filename is UNIQUE, so a row that already has this name is reused and updated instead of
  // inserted twice.
  std::vector<BackupMetadata> existing = model.list(framework::Query().where("filename", name));
  BackupMetadata row = existing.empty() ? BackupMetadata{} : existing.front();
  row.filename = name;
  row.sha256 = checksum;
  row.size_bytes = static_cast<std::int64_t>(fs::file_size(target));
  row.reason = std::string(reason);
  row.is_valid = valid;
  // id 0 means no existing row was found. An update writes only the four changed columns and keeps
  // created_at.
  if (row.id == 0)
    model.insert(row);
  else
    model.update(row, {"sha256", "size_bytes", "reason", "is_valid"});
  // The log line goes to the backup logger at Info level with the name, reason and checksum.
  core::backup_logger().log(
      support::LogLevel::Info,
      fmt::format("Created backup {} reason={} sha256={}", name, reason, checksum));
  return row;
}

}  // namespace tarvelo::backups
