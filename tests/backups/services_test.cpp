// Single-file copies of the database and their BackupMetadata rows.
#include "backups/services.h"

#include <gmock/gmock.h>

#include "backups/migrations.h"
#include "core/settings.h"
#include "core/shell_test_home.h"
#include "db/connection.h"
#include "db/migrations.h"
#include "support/clock.h"

namespace tarvelo::backups {
namespace {
namespace fs = std::filesystem;

// Each test gets a home whose database has the backups migrations applied and a fixed clock
// installed, so the names and timestamps that create_backup gives can be predicted exactly.
class SingleFileCopyTest : public testing::ShellTestHome {
 protected:
  void SetUp() override {
    ShellTestHome::SetUp();
    db::MigrationRegistry registry;
    register_backups_migrations(registry);
    db::MigrationRunner(db::connection(), registry).migrate();
    using namespace std::chrono;
    // The clock stands at a whole second plus 123456 microseconds; the microseconds go into the
    // backup file name, which is what lets two copies made within one second get different names.
    clock_ =
        std::make_shared<support::FixedClock>(sys_days{year{2025} / 3 / 14} + hours{8} +
                                              minutes{20} + seconds{30} + microseconds{123456});
    support::set_clock_for_tests(clock_);
  }
  std::shared_ptr<support::FixedClock> clock_;
};

TEST_F(SingleFileCopyTest, CopiesThroughTheOnlineBackupAndRecordsIt) {
  // Committed rows that live only in the WAL so far.
  db::Connection writer = db::Connection::open(core::settings().database_path());
  // With autocheckpoint off, the three inserted rows stay in the WAL file, so finding all three in
  // the copy shows that it was made through the online backup rather than by copying the main
  // database file.
  writer.execute_script(
      "PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0; CREATE TABLE probe (n INTEGER);"
      "INSERT INTO probe VALUES (1), (2), (3);");

  BackupMetadata row = create_backup("before_seed_test_data");
  // The time in the name reads two hours later than the stored created_at, and created_at keeps
  // only whole seconds while the name keeps the microseconds too.
  EXPECT_EQ(row.filename, "tarvelo-backup-20250314-102030-123456.sqlite3");
  fs::path copy = core::settings().backups_dir / row.filename;
  EXPECT_EQ(row.sha256, sha256_file(copy));
  EXPECT_EQ(row.sha256.size(), 64u);
  EXPECT_EQ(row.size_bytes, static_cast<std::int64_t>(fs::file_size(copy)));
  EXPECT_EQ(row.reason, "before_seed_test_data");
  EXPECT_TRUE(row.is_valid);
  EXPECT_FALSE(row.verified_at.has_value());
  EXPECT_EQ(row.created_at, "2025-03-14 08:20:30");
  db::Connection check = db::Connection::open(copy);
  EXPECT_EQ(check.query_one("SELECT count(*) FROM probe")->get_int(0), 3);
  EXPECT_EQ(check.query_one("PRAGMA integrity_check")->get_text(0), "ok");
  // The copy takes on the database file's modification time instead of the moment it was written.
  EXPECT_EQ(fs::last_write_time(copy), fs::last_write_time(core::settings().database_path()));

  // Another copy under the same name updates its row.
  writer.execute("INSERT INTO probe VALUES (4)");
  // The clock has not moved, so the name repeats: the existing row is updated in place with the
  // new hash and the default reason, and the table still holds a single row.
  BackupMetadata again = create_backup();
  EXPECT_EQ(again.id, row.id);
  EXPECT_EQ(again.reason, "manual");
  EXPECT_NE(again.sha256, row.sha256);
  EXPECT_EQ(backup_metadata_model().count(), 1u);

  // One microsecond forward changes only the last digit of the name and adds a second row; one
  // second forward adds a third, which the list puts first.
  clock_->advance(std::chrono::microseconds(1));
  EXPECT_EQ(create_backup().filename, "tarvelo-backup-20250314-102030-123457.sqlite3");
  clock_->advance(std::chrono::seconds(1));
  create_backup();
  // Newest first.
  EXPECT_EQ(backup_metadata_model().list().front().filename,
            "tarvelo-backup-20250314-102031-123457.sqlite3");
}

TEST_F(SingleFileCopyTest, NeedsTheDatabase) {
  // Connections are closed and the file removed; create_backup must then throw BackupError with
  // this message instead of producing a copy.
  db::close_all_connections();
  fs::remove(core::settings().database_path());
  try {
    create_backup();
    FAIL() << "copied";
  } catch (const BackupError& e) {
    EXPECT_STREQ(e.what(), "SQLite datubāze nav atrasta.");
  }
}

}  // namespace
}  // namespace tarvelo::backups
