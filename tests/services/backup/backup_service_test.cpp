// The backup catalogue: listing, types, sizes, the latest backup and pruning.
#include "services/backup/backup_service.h"

#include <gmock/gmock.h>

#include <fstream>

#include "core/backup/zip_archive.h"
#include "core/settings.h"
#include "core/shell_test_home.h"

namespace tarvelo::services {
namespace {
namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Helpers write under backups() and pin each file's modification time, so an expected order
// follows from the minutes passed in, not from write speed.
class CatalogueTest : public testing::ShellTestHome {
 protected:
  fs::path backups() const { return core::settings().backups_dir; }

  // A file at `relative` under the backups folder, modified `minutes` after
  // 10:00 UTC on 14 March 2025.
  fs::path file(const std::string& relative, int minutes, const std::string& content = "x") {
    fs::path path = backups() / relative;
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << content;
    // Writing stamps the file with the current time, so the fixed time must be set after the
    // content.
    touch(path, minutes);
    return path;
  }
  static void touch(const fs::path& path, int minutes) {
    using namespace std::chrono;
    // Minutes count from 10:00 UTC: 30 gives 10:30 UTC on 14 March 2025.
    system_clock::time_point when =
        sys_days{year{2025} / 3 / 14} + hours{10} + std::chrono::minutes{minutes};
    fs::last_write_time(path, file_clock::from_sys(when));
  }
  fs::path zip_with_manifest(const std::string& relative, int minutes,
                             const std::optional<std::string>& manifest) {
    fs::path path = file(relative, minutes);
    {
      backups::ZipWriter zip = backups::ZipWriter::create(path);
      if (manifest) zip.add_bytes("backup_manifest.json", *manifest, 0);
      zip.add_bytes("profile.json", "{}", 0);
      zip.close();
    }
    touch(path, minutes);
    return path;
  }
  static std::vector<std::string> names(const std::vector<BackupInfo>& items) {
    std::vector<std::string> out;
    for (const BackupInfo& i : items) out.push_back(i.name);
    return out;
  }
};

// 1048575 bytes is 1023.999 KB and prints as 1024.0 KB: the step to MB goes by the byte count, not
// by the rounded figure.
TEST(FormatSize, StepsAtKilobytesAndMegabytes) {
  EXPECT_EQ(format_size(0), "0 B");
  EXPECT_EQ(format_size(1023), "1023 B");
  EXPECT_EQ(format_size(1024), "1.0 KB");
  EXPECT_EQ(format_size(1536), "1.5 KB");
  EXPECT_EQ(format_size(1048575), "1024.0 KB");
  EXPECT_EQ(format_size(1048576), "1.0 MB");
  EXPECT_EQ(format_size(1572864), "1.5 MB");
}

TEST_F(CatalogueTest, NothingYet) {
  // With no backups, both latest displays use the same placeholder text.
  EXPECT_EQ(latest_backup_display(), "Nav pieejama");
  BackupStats stats = backup_stats();
  EXPECT_EQ(stats.count, 0u);
  EXPECT_EQ(stats.latest_display, "Nav pieejama");
  EXPECT_EQ(stats.latest_name, "");
  EXPECT_THAT(stats.items, IsEmpty());
  EXPECT_THAT(prune_old_backups(), IsEmpty());
}

// Only the Tarvelo ZIPs and tarvelo-backup SQLite files are listed; the temporary file, lock, text
// file, -wal file and ZIP-named folder are left out though newer, so the newest listed is the
// minute-30 file.
TEST_F(CatalogueTest, ListsBackupsByModificationTime) {
  file("default/2025/Tarvelo-default-backup-20250101-000000.zip", 1);
  file("default/2024/Tarvelo-default-backup-20241231-235959.zip", 30, std::string(1536, 'z'));
  file("tarvelo-backup-20250314-101500-000001.sqlite3", 20);
  file("old/Tarvelo-backup-1.zip", 10);
  file("default/2025/.Tarvelo-default-backup-20250314-102030.zip.ab12.tmp", 40);
  file("default/2025/.backup-publish.lock", 41);
  file("default/2025/notes.txt", 42);
  file("tarvelo-backup-x.sqlite3-wal", 43);
  fs::create_directories(backups() / "Tarvelo-x-backup-folder.zip");

  std::vector<BackupInfo> items = list_backups();
  EXPECT_THAT(names(items),
              ElementsAre("Tarvelo-default-backup-20241231-235959.zip",
                          "tarvelo-backup-20250314-101500-000001.sqlite3", "Tarvelo-backup-1.zip",
                          "Tarvelo-default-backup-20250101-000000.zip"));
  // 10:30 UTC is 12:30 in Riga.
  EXPECT_EQ(items[0].created_display, "14.03.2025 12:30");
  EXPECT_EQ(items[0].size_display, "1.5 KB");
  EXPECT_EQ(items[0].path, backups() / "default/2024/Tarvelo-default-backup-20241231-235959.zip");
  // The .sqlite3 file holds only "x", so legacy-db can come only from its name.
  EXPECT_EQ(items[1].backup_type, "legacy-db");
  EXPECT_EQ(items[2].backup_type, "unknown");  // not a ZIP at all
  EXPECT_EQ(latest_backup_display(), "14.03.2025 12:30");

  BackupStats stats = backup_stats();
  EXPECT_EQ(stats.count, 4u);
  EXPECT_EQ(stats.latest_name, "Tarvelo-default-backup-20241231-235959.zip");
  EXPECT_EQ(stats.latest_size, "1.5 KB");
  // The latest file holds only 'z' bytes, so it too is unknown.
  EXPECT_EQ(stats.latest_type, "unknown");
}

TEST_F(CatalogueTest, TypeComesFromTheManifest) {
  // 1 MiB of padding after backup_type still gives manual, while the same padding with no
  // backup_type gives unknown, not the manual that a small object without the key gets.
  const std::string big = R"({"app_version": "1.0.0", "backup_type": "manual", "x": ")" +
                          std::string(1 << 20, 'a') + "\"}";
  struct Case {
    std::optional<std::string> manifest;
    std::string type;
  };
  // An object lacking backup_type or with it empty is manual; no manifest, invalid JSON, a
  // non-object or a byte that is not valid UTF-8 is unknown.
  const std::vector<Case> cases = {
      {R"({"backup_type": "manual"})", "manual"},
      {R"({"backup_type": "nightly"})", "nightly"},
      {R"({"schema_version": 1})", "manual"},
      {R"({"backup_type": ""})", "manual"},
      {std::nullopt, "unknown"},
      {"{not json", "unknown"},
      {"[1, 2]", "unknown"},
      {"{\"backup_type\": \"\xff\"}", "unknown"},
      {big, "manual"},
      {R"({"a": ")" + std::string(1 << 20, 'a') + "\"}", "unknown"},
  };
  int n = 0;
  for (const Case& c : cases) {
    fs::path path =
        zip_with_manifest("Tarvelo-default-backup-" + std::to_string(n++) + ".zip", 0, c.manifest);
    // Only the first 60 characters go into a failure message, so the 1 MiB cases stay readable.
    EXPECT_EQ(backup_type_of(path), c.type) << c.manifest.value_or("(none)").substr(0, 60);
  }
  // Cut short while copied: the manifest is whole, the archive is not.
  fs::path whole =
      zip_with_manifest("Tarvelo-default-backup-whole.zip", 0, R"({"backup_type": "manual"})");
  std::string bytes = testing::read_file(whole);
  // Dropping the last 30 bytes cuts the tail; the unknown result shows that a readable manifest
  // alone is not enough.
  std::ofstream(backups() / "Tarvelo-default-backup-cut.zip", std::ios::binary)
      << bytes.substr(0, bytes.size() - 30);
  EXPECT_EQ(backup_type_of(backups() / "Tarvelo-default-backup-cut.zip"), "unknown");
}

TEST_F(CatalogueTest, PruningKeepsTheNewestTwenty) {
  // Odd i make ZIPs in a subfolder, even i top-level SQLite files, at minute i, so both kinds
  // share one age order and one count.
  for (int i = 0; i < 25; ++i) {
    if (i % 2)
      file("default/2025/Tarvelo-default-backup-" + std::to_string(100 + i) + ".zip", i);
    else
      file("tarvelo-backup-" + std::to_string(100 + i) + ".sqlite3", i);
  }
  // Twenty are kept; i = 0 to 4 go, reported newest first.
  std::vector<std::string> deleted = prune_old_backups();
  EXPECT_THAT(deleted, ElementsAre("tarvelo-backup-104.sqlite3", "Tarvelo-default-backup-103.zip",
                                   "tarvelo-backup-102.sqlite3", "Tarvelo-default-backup-101.zip",
                                   "tarvelo-backup-100.sqlite3"));
  EXPECT_EQ(list_backups().size(), 20u);
  EXPECT_THAT(prune_old_backups(), IsEmpty());

  // A copy's document folder goes with it; a link of that name is only a link.
  file("tarvelo-backup-099-files/exports/2025-03-14/REK-1.pdf", 0);
  file("tarvelo-backup-099.sqlite3", 0);
  const fs::path kept = file("elsewhere/REK-2.pdf", 0);
  // Both new copies are at minute 0, older than the twenty left (minutes 5 to 24), so they are the
  // two pruned.
  fs::create_directory_symlink(kept.parent_path(), backups() / "tarvelo-backup-098-files");
  file("tarvelo-backup-098.sqlite3", 0);
  EXPECT_THAT(prune_old_backups(),
              ElementsAre("tarvelo-backup-098.sqlite3", "tarvelo-backup-099.sqlite3"));
  // 099's real -files folder is removed, while the file reached through 098's link survives.
  EXPECT_FALSE(fs::exists(backups() / "tarvelo-backup-099-files"));
  EXPECT_TRUE(fs::exists(kept));
  // A limit of 19 removes only the oldest survivor, i = 5 at minute 5, a ZIP since 5 is odd.
  EXPECT_THAT(prune_old_backups(19), ElementsAre("Tarvelo-default-backup-105.zip"));
}

TEST_F(CatalogueTest, OpeningTheFolderIsNotOfferedHere) {
  try {
    // Expected to throw with this message, with the backups folder still a directory afterwards.
    open_backup_folder();
    FAIL() << "opened";
  } catch (const BackupFolderOpenError& e) {
    EXPECT_STREQ(e.what(), "Backup mapi neizdevās atvērt.");
  }
  EXPECT_TRUE(fs::is_directory(backups()));
}

}  // namespace
}  // namespace tarvelo::services
