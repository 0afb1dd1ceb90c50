// The database snapshot through SQLite's online backup.
#include "core/backup/backup_snapshot.h"

#include <sqlite3.h>
#include <stdlib.h>

#include <string>
#include <system_error>

#include "core/backup/backup_service.h"
#include "core/logger.h"
#include "core/settings.h"

namespace tarvelo::core {
namespace fs = std::filesystem;
namespace {

// Each locked step waits up to 20 seconds for another connection to let go before SQLite reports
// busy.
constexpr int kBusyTimeoutMs = 20000;

// One connection, closed in every case.
class Handle {
 public:
  Handle(const fs::path& path, int flags) {
    // A plain path, never a URI: the name may hold '?', '#' or '%'.
    if (sqlite3_open_v2(path.c_str(), &db_, flags, nullptr) != SQLITE_OK) fail();
    sqlite3_busy_timeout(db_, kBusyTimeoutMs);
  }
  ~Handle() { sqlite3_close_v2(db_); }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  sqlite3* get() const { return db_; }

  // Logs SQLite's message, then turns SQLITE_FULL into BackupDiskSpaceError with both byte counts
  // 0, since the size needed is unknown here; any other error becomes the fixed ManualBackupError.
  [[noreturn]] void fail() const {
    backup_logger().log(
        support::LogLevel::Error,
        std::string("SQLite snapshot error: ") + (db_ ? sqlite3_errmsg(db_) : "out of memory"));
    if (db_ && sqlite3_errcode(db_) == SQLITE_FULL)
      throw BackupDiskSpaceError("The disk is full: the database snapshot could not be written.", 0,
                                 0);
    throw ManualBackupError("SQLite snapshot could not be created.");
  }

 private:
  sqlite3* db_ = nullptr;
};

}  // namespace

bool copy_sqlite_database(const fs::path& source_path, const fs::path& target) {
  Handle source(source_path, SQLITE_OPEN_READONLY);
  Handle copy(target, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
  // Copies the live database's main schema into the target's; a step of -1 copies every page at
  // once, so the snapshot is one consistent state.
  sqlite3_backup* backup = sqlite3_backup_init(copy.get(), "main", source.get(), "main");
  if (!backup) copy.fail();
  int rc = sqlite3_backup_step(backup, -1);
  // Finished before rc is checked, so the backup object is freed on every path and its error lands
  // on the copy's connection for fail().
  sqlite3_backup_finish(backup);
  if (rc != SQLITE_DONE) copy.fail();

  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(copy.get(), "PRAGMA integrity_check", -1, &stmt, nullptr) != SQLITE_OK)
    copy.fail();
  // Only the first row counts: a sound database answers a single row "ok", so any other text makes
  // the function return false.
  rc = sqlite3_step(stmt);
  std::string first;
  if (rc == SQLITE_ROW) {
    const unsigned char* text = sqlite3_column_text(stmt, 0);
    if (text) first = reinterpret_cast<const char*>(text);
  }
  sqlite3_finalize(stmt);
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) copy.fail();
  return first == "ok";
}

fs::path create_sqlite_snapshot(const fs::path& target) {
  fs::path source = settings().database_path();
  std::error_code ec;
  if (!fs::is_regular_file(source, ec))
    throw ManualBackupError("SQLite database not found: " + source.string());
  if (target.has_parent_path()) fs::create_directories(target.parent_path());
  try {
    if (!copy_sqlite_database(source, target))
      throw ManualBackupError("SQLite snapshot integrity check failed.");
  } catch (...) {
    // Any failure removes the target and any journal files beside it, ignoring errors, before the
    // original exception goes on.
    for (const char* suffix : {"", "-wal", "-shm", "-journal"})
      fs::remove(fs::path(target.string() + suffix), ec);
    throw;
  }
  return target;
}

}  // namespace tarvelo::core
