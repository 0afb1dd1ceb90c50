// Whole manual backups on a migrated data home, read back with Python's zipfile.
#include "core/backup/backup_service.h"

#include <gmock/gmock.h>
#include <sys/stat.h>

#include <thread>

#include <fmt/format.h>

#include "backup_test_home.h"
#include "core/backup/backup_exports.h"
#include "core/backup/backup_manifest.h"
#include "core/backup/backup_publish.h"
#include "core/backup/backup_snapshot.h"
#include "core/backup/backup_workspace.h"
#include "core/backup/backup_writer.h"
#include "core/settings.h"
#include "db/connection.h"
#include "support/clock.h"

namespace tarvelo::core {
namespace {
namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::EndsWith;
using ::testing::IsEmpty;

// 10:20:30 on 14 March 2025 in Riga.
std::chrono::system_clock::time_point riga_morning() {
  using namespace std::chrono;
  // 08:20:30 UTC is 10:20:30 in Riga, which is two hours ahead in March. So archive names read
  // 102030 while created_at reads 08:20:30+00:00.
  return sys_days{year{2025} / 3 / 14} + hours{8} + minutes{20} + seconds{30};
}

// Fixes the clock for each test so archive names are predictable; clock_ stays shared so a test
// can move it.
class BackupServiceTest : public testing::BackupTestHome {
 protected:
  void SetUp() override {
    BackupTestHome::SetUp();
    clock_ = std::make_shared<support::FixedClock>(riga_morning());
    support::set_clock_for_tests(clock_);
  }
  // Returns the file names directly inside folder, sorted so results compare in a fixed order.
  // directory_iterator throws if the folder is absent, so each call also checks that the folder
  // exists.
  std::vector<fs::path> files_in(const fs::path& folder) {
    std::vector<fs::path> out;
    for (const auto& e : fs::directory_iterator(folder)) out.push_back(e.path().filename());
    std::sort(out.begin(), out.end());
    return out;
  }
  std::shared_ptr<support::FixedClock> clock_;
};

// A full backup of exports, evidence, media and a database with uncheckpointed rows, checked
// member by member with Python's zipfile and sqlite3.
TEST_F(BackupServiceTest, ArchiveAsPythonReadsIt) {
  profile_file("exports/2025-03-14/REK-250314-1_LV.pdf");
  profile_file("exports/2025-03-14/REK-250314-1_EN.pdf");
  profile_file("exports/2025-03-14/REK-250314-1.xml", "<Invoice/>");
  profile_file("exports/2025-03-14/vat_evidence/LV40003000000.json", "{}");
  // An empty day folder is still archived, as the entries exports/2025-03-15/ and its
  // vat_evidence/.
  fs::create_directories(core::get_profile_exports_dir() / "2025-03-15/vat_evidence");
  profile_file("media/company_logos/logo.png", "png");
  profile_file("media/notes.txt", "not an image");
  profile_file("config/other.json", "{}");
  add_invoice_pdf(1, "REK-250314/1", "exports/2025-03-14/REK-250314-1_LV.pdf");

  // Rows written just before the backup, still only in the WAL.
  db::Connection writer = db::Connection::open(settings().database_path());
  // WAL mode with autocheckpoint off keeps all 50 rows in the -wal file, so the snapshot must read
  // through the WAL to find them.
  writer.execute_script(
      "PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0; CREATE TABLE backup_probe (n INTEGER);"
      "WITH RECURSIVE c(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM c WHERE n < 50) "
      "INSERT INTO backup_probe SELECT n FROM c;");
  // Confirms the precondition. If the rows had been checkpointed, the 50-row check below would
  // prove nothing.
  ASSERT_GT(fs::file_size(settings().database_path().string() + "-wal"), 0u);

  ManualBackupResult result = create_manual_backup();
  // The default folder is backups/<profile>/<year>, and the stamp uses Riga time.
  EXPECT_EQ(result.path, home_ / "backups/default/2025/Tarvelo-default-backup-20250314-102030.zip");
  EXPECT_EQ(result.size_bytes, fs::file_size(result.path));

  nlohmann::json zip = inspect(result.path, "SELECT count(*) FROM backup_probe");
  EXPECT_TRUE(zip["testzip"].is_null());
  // Directory entries come before their contents. Within the day folder, the referenced LV PDF
  // precedes the EN one even though EN sorts first by name.
  EXPECT_THAT(
      member_names(zip),
      ElementsAre("backup_manifest.json", "profile.json", "data/", "data/db.sqlite3", "media/",
                  "media/company_logos/", "media/company_logos/logo.png", "config/",
                  "config/export_settings.json", "config/profile_settings.json", "exports/",
                  "exports/2025-03-14/", "exports/2025-03-14/REK-250314-1_LV.pdf",
                  "exports/2025-03-14/REK-250314-1_EN.pdf", "exports/2025-03-14/REK-250314-1.xml",
                  "exports/2025-03-14/vat_evidence/",
                  "exports/2025-03-14/vat_evidence/LV40003000000.json", "exports/2025-03-15/",
                  "exports/2025-03-15/vat_evidence/"));
  // Directory members carry directory mode bits, and each file member is deflated (method 8).
  for (const auto& member : zip["members"]) {
    SCOPED_TRACE(member.dump());
    if (member["is_dir"].get<bool>())
      EXPECT_TRUE(S_ISDIR(member["mode"].get<unsigned>()));
    else
      EXPECT_EQ(member["compress_type"], 8);  // deflate
  }
  // The manifest is written with sorted keys, canonical text and no final newline.
  EXPECT_TRUE(zip["keys_sorted"].get<bool>());
  EXPECT_TRUE(zip["canonical_text"].get<bool>());
  EXPECT_FALSE(zip["final_newline"].get<bool>());
  EXPECT_EQ(zip["integrity"], "ok");
  // The snapshot passed integrity_check and holds all 50 rows that were only in the WAL.
  EXPECT_EQ(zip["rows"], nlohmann::json::parse("[[50]]"));

  const nlohmann::json& m = zip["manifest"];
  EXPECT_EQ(m, result.manifest);
  // 27 top-level keys and 17 readiness keys; adding or dropping a field fails these counts.
  EXPECT_EQ(m.size(), 27u);
  EXPECT_EQ(m["restore_readiness"].size(), 17u);
  // The manifest checksum is the SHA-256 of the archived database.
  EXPECT_EQ(m["checksum"], zip["database_sha256"]);
  EXPECT_EQ(m["created_at"], "2025-03-14T08:20:30+00:00");
  EXPECT_EQ(m["schema_version"], 1);
  EXPECT_EQ(m["backup_type"], "manual");
  EXPECT_EQ(m["database_storage_mode"], "legacy");
  EXPECT_EQ(m["profile_root"], (home_ / "profiles/default").string());
  EXPECT_EQ(m["pdf_file_count"], 2);
  EXPECT_EQ(m["xml_file_count"], 1);
  EXPECT_EQ(m["vat_evidence_file_count"], 1);
  EXPECT_EQ(m["media_file_count"], 1);  // the logo; the text file is listed as skipped
  EXPECT_EQ(m["skipped_files"],
            nlohmann::json::parse(R"([{"path": ")" +
                                  (home_ / "profiles/default/media/notes.txt").string() +
                                  R"(", "reason": "type_not_allowed"}, {"path": ")" +
                                  (home_ / "profiles/default/config/other.json").string() +
                                  R"(", "reason": "type_not_allowed"}])"));
  EXPECT_EQ(m["renamed_files"], nlohmann::json::array());
  EXPECT_EQ(m["changed_while_reading"], nlohmann::json::array());
  EXPECT_EQ(m["copied_export_files"]["pdf"],
            nlohmann::json({"exports/2025-03-14/REK-250314-1_LV.pdf",
                            "exports/2025-03-14/REK-250314-1_EN.pdf"}));
  EXPECT_EQ(m["restore_readiness"]["status"], "ok");
  EXPECT_EQ(m["restore_readiness"]["warnings"], nlohmann::json::array());
  nlohmann::json by_reference = source(m, "pdf", "invoice_pdf_file_references");
  EXPECT_EQ(by_reference["status"], "ok");
  EXPECT_EQ(by_reference["matched_file_count"], 1);
  // With no documents folder set, that source reports not_configured rather than empty.
  EXPECT_EQ(source(m, "pdf", "configured_document_folder")["status"], "not_configured");

  // A second, independent check using Python's zipfile test mode.
  auto tested = testing::run_process({"/usr/bin/python3", "-m", "zipfile", "-t", result.path});
  EXPECT_EQ(tested.status, 0) << tested.output;
  EXPECT_THAT(files_in(temp_), IsEmpty());  // the snapshot's folder is gone
}

// Backups made in the same second take -1 and -2 suffixes. The count starts again in a folder that
// holds no archive yet.
TEST_F(BackupServiceTest, NamesInTheSameSecondCountUp) {
  fs::path first = create_manual_backup().path;
  fs::path second = create_manual_backup().path;
  fs::path third = create_manual_backup().path;
  EXPECT_EQ(first.filename(), "Tarvelo-default-backup-20250314-102030.zip");
  EXPECT_EQ(second.filename(), "Tarvelo-default-backup-20250314-102030-1.zip");
  EXPECT_EQ(third.filename(), "Tarvelo-default-backup-20250314-102030-2.zip");

  fs::path elsewhere = root_ / "chosen";
  EXPECT_EQ(create_manual_backup(elsewhere).path,
            elsewhere / "Tarvelo-default-backup-20250314-102030.zip");
  // The chosen folder also keeps its publish lock file, whose content is a single NUL byte.
  EXPECT_THAT(files_in(elsewhere),
              ElementsAre(".backup-publish.lock", "Tarvelo-default-backup-20250314-102030.zip"));
  EXPECT_EQ(testing::read_file(elsewhere / ".backup-publish.lock"), std::string(1, '\0'));
}

// Four threads back up at once under the frozen clock, and each must end up with a distinct name.
TEST_F(BackupServiceTest, ConcurrentBackupsTakeDistinctNames) {
  std::vector<fs::path> paths(4);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < paths.size(); ++i)
    threads.emplace_back([&, i] {
      paths[i] = create_manual_backup().path.filename();
      // Each thread closes its own database connection before it ends.
      db::close_thread_connection();
    });
  for (auto& t : threads) t.join();
  // After sorting, "-1" to "-3" come before the plain name because '-' sorts below '.'.
  std::sort(paths.begin(), paths.end());
  EXPECT_THAT(paths, ElementsAre("Tarvelo-default-backup-20250314-102030-1.zip",
                                 "Tarvelo-default-backup-20250314-102030-2.zip",
                                 "Tarvelo-default-backup-20250314-102030-3.zip",
                                 "Tarvelo-default-backup-20250314-102030.zip"));
}

// A backup started one second before local midnight finishes after it.
TEST_F(BackupServiceTest, WritingBeforeNewYearPublishesInTheOldYearsFolder) {
  using namespace std::chrono;
  // 23:59:59 on 31 December in Riga.
  clock_->set(sys_days{year{2024} / 12 / 31} + hours{21} + minutes{59} + seconds{59});
  // The snapshot, the collection and the manifest are all made at 23:59:59, before the clock
  // starts moving.
  SnapshotFolder folder;
  fs::path snapshot = create_sqlite_snapshot(folder.database_path());
  ExportCollection exports = collect_backup_exports();
  nlohmann::json manifest = build_backup_manifest(snapshot, "manual", &exports);
  // The clock moves on while the archive is written.
  struct Advance : support::Clock {
    explicit Advance(std::shared_ptr<support::FixedClock> c) : clock(std::move(c)) {}
    // Returns the current time, then moves the shared clock one second on, so each read is later
    // than the one before.
    std::chrono::system_clock::time_point now_utc() const override {
      auto t = clock->now_utc();
      clock->advance(std::chrono::seconds(1));
      return t;
    }
    std::shared_ptr<support::FixedClock> clock;
  };
  support::set_clock_for_tests(std::make_shared<Advance>(clock_));
  // An empty output folder sends the archive to the default backups folder.
  fs::path path = write_backup_zip(snapshot, manifest, {}, &exports);
  // The year folder stays 2024, although the name, read from the moved clock, already shows 1
  // January.
  EXPECT_EQ(path.parent_path(), home_ / "backups/default/2024");
  EXPECT_THAT(path.filename().string(), ::testing::StartsWith("Tarvelo-default-backup-20250101-"));
}

// The database file is removed after every connection is closed, so the backup finds no database
// at all.
TEST_F(BackupServiceTest, MissingDatabaseLeavesNothingBehind) {
  db::close_all_connections();
  fs::remove(settings().database_path());
  try {
    create_manual_backup(root_ / "out");
    FAIL() << "no error";
  } catch (const ManualBackupError& e) {
    // The message names the missing database path.
    EXPECT_EQ(std::string(e.what()),
              "SQLite database not found: " + settings().database_path().string());
  }
  // Failing before any work leaves neither the chosen output folder nor a temporary file.
  EXPECT_FALSE(fs::exists(root_ / "out"));
  EXPECT_THAT(files_in(temp_), IsEmpty());
}

// gone.pdf is listed in the manifest, then deleted before the archive is written.
TEST_F(BackupServiceTest, AFileThatVanishesFailsTheBackupWithoutAnArchive) {
  fs::path pdf = profile_file("exports/2025-03-14/gone.pdf");
  SnapshotFolder folder;
  fs::path snapshot = create_sqlite_snapshot(folder.database_path());
  ExportCollection exports = collect_backup_exports();
  nlohmann::json manifest = build_backup_manifest(snapshot, "manual", &exports);
  fs::remove(pdf);
  fs::path out = root_ / "out";
  try {
    write_backup_zip(snapshot, manifest, out, &exports);
    ADD_FAILURE() << "no error";
  } catch (const ManualBackupError& e) {
    // libzip's cause in words, never its type.
    EXPECT_THAT(e.what(), ::testing::StartsWith("The backup ZIP could not be written: "));
  }
  // The output folder holds no partial archive.
  EXPECT_THAT(files_in(out), IsEmpty());
}

// A 300000-byte PDF against 4096 free bytes: the check runs before anything is written.
TEST_F(BackupServiceTest, ABackupTheDiskCannotHoldIsRefusedBeforeWriting) {
  profile_file("exports/2025-03-14/REK-1_LV.pdf", std::string(300000, 'p'));
  const fs::path out = root_ / "out";
  std::vector<fs::path> asked;
  // Records each folder the check asks about, to show that only the output folder is checked.
  set_backup_free_space_for_tests([&](const fs::path& folder) -> std::uintmax_t {
    asked.push_back(folder);
    return 4096;
  });
  std::uintmax_t needed = 0;
  try {
    create_manual_backup(out);
    ADD_FAILURE() << "no error";
  } catch (const BackupDiskSpaceError& e) {
    needed = e.needed_bytes();
    // The bound exceeds the PDF's own 300000 bytes, since the rest of the archive is added on top.
    EXPECT_GT(needed, 300000u);
    EXPECT_EQ(e.free_bytes(), 4096u);
    // Both figures are in KB with one decimal: 4096 / 1024 gives "4.0 KB".
    EXPECT_EQ(std::string(e.what()), "Not enough free disk space for the backup: it needs up to " +
                                         fmt::format("{:.1f} KB", needed / 1024.0) + " in " +
                                         out.string() + ", 4.0 KB is free.");
  }
  EXPECT_THAT(asked, ElementsAre(out));
  EXPECT_THAT(files_in(out), IsEmpty());
  // Neither the output folder nor the snapshot work folder keeps anything.
  EXPECT_THAT(files_in(home_ / "backups/.work"), IsEmpty());

  // Exactly the archive's bound is enough.
  set_backup_free_space_for_tests([&](const fs::path&) { return needed; });
  // Free space equal to the bound passes, and the archive that is written stays within it.
  ManualBackupResult result = create_manual_backup(out);
  // Resets the hook so later backups see real free space.
  set_backup_free_space_for_tests({});
  EXPECT_LE(result.size_bytes, needed);
  EXPECT_EQ(inspect(result.path)["manifest"], result.manifest);
}

// A no-space error raised while a file is read is reported as a disk-full error. needed_bytes is 0
// because no estimate was made.
TEST_F(BackupServiceTest, ADiskThatFillsWhileWritingSaysSo) {
  const fs::path pdf = profile_file("exports/2025-03-14/REK-1_LV.pdf");
  set_backup_file_read_hook_for_tests([&](const fs::path&) {
    throw fs::filesystem_error("write", std::make_error_code(std::errc::no_space_on_device));
  });
  const fs::path out = root_ / "out";
  try {
    create_manual_backup(out);
    ADD_FAILURE() << "no error";
  } catch (const BackupDiskSpaceError& e) {
    EXPECT_EQ(std::string(e.what()),
              "The disk is full: the backup could not be written to " + out.string() + ".");
    EXPECT_EQ(e.needed_bytes(), 0u);
  }
  set_backup_file_read_hook_for_tests({});
  EXPECT_THAT(files_in(out), IsEmpty());
}

// The hook runs before each read of a file.
TEST_F(BackupServiceTest, AFileThatChangesWhileReadIsReadAgainOrNamed) {
  const fs::path pdf = profile_file("exports/2025-03-14/big.pdf", std::string(200000, 'a'));
  // Rewritten once, after its state was taken and before it is read: the
  // second write reads the new version whole.
  int reads = 0;
  set_backup_file_read_hook_for_tests([&](const fs::path& path) {
    // Only the first call rewrites: 200000 'a' bytes become 1000 'b' bytes.
    if (path == pdf && reads++ == 0) write(pdf, std::string(1000, 'b'));
  });
  ManualBackupResult once = create_manual_backup(root_ / "once");
  // 2 reads: the first sees the file changed and is dropped, and the second reads the new version.
  EXPECT_EQ(reads, 2);
  EXPECT_EQ(once.manifest["changed_while_reading"], nlohmann::json::array());
  EXPECT_EQ(once.manifest["restore_readiness"]["status"], "ok");
  nlohmann::json zip = inspect(once.path);
  EXPECT_EQ(zip["manifest"], once.manifest);

  // Rewritten before every read: the archive names it.
  int rewrites = 0;
  set_backup_file_read_hook_for_tests([&](const fs::path& path) {
    // Each call writes a length one byte longer, 1001, 1002 and so on, so no read ever matches the
    // state taken before it.
    if (path == pdf) write(pdf, std::string(1000 + ++rewrites, 'c'));
  });
  ManualBackupResult always = create_manual_backup(root_ / "always");
  set_backup_file_read_hook_for_tests({});
  EXPECT_EQ(rewrites, 4);  // three writes, then one that names it
  // The file is named by its archive path, and the backup still completes, with status warning.
  EXPECT_EQ(always.manifest["changed_while_reading"],
            nlohmann::json({"exports/2025-03-14/big.pdf"}));
  EXPECT_EQ(always.manifest["restore_readiness"]["status"], "warning");
  EXPECT_EQ(always.manifest["restore_readiness"]["warnings"],
            nlohmann::json({BACKUP_CHANGED_FILES_WARNING}));
  EXPECT_EQ(inspect(always.path)["manifest"], always.manifest);  // and it passed verification
}

// Snapshot folders live under backups/.work in the data home.
TEST_F(BackupServiceTest, ASnapshotIsTakenInsideTheDataHome) {
  SnapshotFolder folder;
  EXPECT_EQ(folder.path().parent_path(), home_ / "backups/.work");
  // The folder's permissions are exactly owner read, write and execute, with nothing for group or
  // others.
  EXPECT_EQ(fs::status(folder.path()).permissions() & fs::perms::all, fs::perms::owner_all);
  create_sqlite_snapshot(folder.database_path());
  // A live backup's folder survives the clean-up of another start.
  EXPECT_EQ(remove_interrupted_backup_leftovers(), 0);
  EXPECT_TRUE(fs::exists(folder.database_path()));
}

}  // namespace
}  // namespace tarvelo::core
