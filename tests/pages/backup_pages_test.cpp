// The data-security page, its POST-only actions and the latest backup in the
// page frame.
#include <gmock/gmock.h>

#include <fstream>

#include "core/backup/backup_publish.h"
#include "core/backup/backup_writer.h"
#include "core/logger.h"
#include "core/settings.h"
#include "page_test_home.h"
#include "support/clock.h"

namespace tarvelo::invoice_system {
namespace {
namespace fs = std::filesystem;
using namespace tarvelo::testing;

class BackupPagesTest : public PageTest {
 protected:
  fs::path backups() const { return core::settings().backups_dir; }
  // A backup file of `size` bytes modified `minutes` after 10:00 UTC on 14 March 2025.
  void backup_file(const std::string& relative, int minute, std::size_t size = 1) {
    fs::path path = backups() / relative;
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << std::string(size, 'x');
    using namespace std::chrono;
    system_clock::time_point when = sys_days{year{2025} / 3 / 14} + hours{10} + minutes{minute};
    fs::last_write_time(path, file_clock::from_sys(when));
  }
  // The page after following an action's redirect.
  std::string after(const std::string& action) {
    framework::Response r = client_->post(action);
    EXPECT_EQ(r.status, 302) << action;
    EXPECT_EQ(r.header("Location"), "/backups/") << action;
    return client_->get("/backups/").body;
  }
};

TEST_F(BackupPagesTest, ActionsAnswerOnlyPost) {
  log_in();
  for (const char* path :
       {"/settings/backup/", "/settings/backup/open-folder/", "/settings/backup/delete-old/"}) {
    framework::Response r = client_->get(path);
    EXPECT_EQ(r.status, 405) << path;
    EXPECT_EQ(r.header("Allow"), "POST") << path;
  }
  for (const auto& e : fs::recursive_directory_iterator(backups()))
    EXPECT_TRUE(e.is_directory()) << e.path();
}

TEST_F(BackupPagesTest, ThePageListsTheBackups) {
  log_in();
  std::string empty = client_->get("/settings/data-security/").body;
  EXPECT_THAT(empty, HasSubstr("<title>Datu drošība"));
  EXPECT_THAT(empty, HasSubstr("Pēdējā rezerves kopija: Nav pieejama"));

  backup_file("tarvelo-backup-20250314-101000-000000.sqlite3", 10, 1023);
  backup_file("default/2025/Tarvelo-default-backup-20250314-102000.zip", 20, 1024);
  backup_file("default/2025/Tarvelo-default-backup-20250314-103000.zip", 30, 1572864);
  std::string page = client_->get("/backups/").body;
  for (const char* text : {"1023 B", "1.0 KB", "1.5 MB", "Datubāzes kopija", "Nezināms",
                           "Tarvelo-default-backup-20250314-103000.zip", "14.03.2025 12:30"})
    EXPECT_THAT(page, HasSubstr(text)) << text;
  // The frame of every page shows the newest backup.
  EXPECT_THAT(client_->get("/settings/").body,
              HasSubstr("Pēdējā rezerves kopija: 14.03.2025 12:30"));
}

TEST_F(BackupPagesTest, CreatingABackup) {
  log_in();
  // A file the archive cannot hold is named on the page.
  const fs::path notes = core::settings().profile_media_dir / "notes.txt";
  fs::create_directories(notes.parent_path());
  std::ofstream(notes) << "not an image";
  std::string created = after("/settings/backup/");
  EXPECT_THAT(created, HasSubstr("Rezerves kopija veiksmīgi izveidota."));
  EXPECT_THAT(created, HasSubstr("Rezerves kopijā nav iekļauti faili (1): " + notes.string() +
                                 ". Pilns saraksts ar iemesliem ir rezerves kopijas manifestā "
                                 "(skipped_files)."));
  int year = static_cast<int>(support::riga_local_time(support::now_utc()).date.year());
  fs::path folder = backups() / "default" / std::to_string(year);
  ASSERT_TRUE(fs::is_directory(folder));
  std::vector<fs::path> archives;
  for (const auto& e : fs::directory_iterator(folder))
    if (e.path().extension() == ".zip") archives.push_back(e.path());
  ASSERT_EQ(archives.size(), 1u);
  // The page says where the archive is, and the folder of all backups.
  EXPECT_THAT(created, HasSubstr("<code id=\"latest-backup-path\">" + archives[0].string()));
  EXPECT_THAT(created, HasSubstr("<code id=\"backup-folder\">" + backups().string()));

  // Whatever stops the backup, the page says so in its own words: here the
  // year folder cannot be made.
  fs::remove_all(folder);
  std::ofstream(folder) << "in the way";
  std::string failed{client_->post("/settings/backup/").header("Location")};
  EXPECT_EQ(failed, "/backups/");
  std::string page = client_->get("/backups/").body;
  EXPECT_THAT(page, HasSubstr("Rezerves kopiju neizdevās izveidot. Lūdzu, pārbaudiet log failus."));
  EXPECT_THAT(page, Not(HasSubstr("File exists")));
}

TEST_F(BackupPagesTest, ABackupTheDiskCannotHoldIsRefusedWithTheReason) {
  log_in();
  core::set_backup_free_space_for_tests([](const fs::path&) { return std::uintmax_t{20480}; });
  std::string page = after("/settings/backup/");
  core::set_backup_free_space_for_tests({});
  EXPECT_THAT(page, HasSubstr("Rezerves kopiju nevar izveidot: diskā nepietiek vietas. Vajag "
                              "līdz "));
  EXPECT_THAT(page, HasSubstr(", brīvi 20,0 KB. Atbrīvo vietu un mēģini vēlreiz."));
  EXPECT_THAT(page, Not(HasSubstr("Rezerves kopija veiksmīgi izveidota.")));
  // Refused before writing: no archive and no temporary file anywhere.
  for (const auto& e : fs::recursive_directory_iterator(backups()))
    EXPECT_TRUE(e.is_directory() || e.path().filename() == ".backup-publish.lock") << e.path();

  // A disk that fills up while the archive is written is named as plainly.
  core::set_backup_file_read_hook_for_tests([](const fs::path&) {
    throw fs::filesystem_error("write", std::make_error_code(std::errc::no_space_on_device));
  });
  page = after("/settings/backup/");
  core::set_backup_file_read_hook_for_tests({});
  EXPECT_THAT(page, HasSubstr("Rezerves kopiju neizdevās izveidot: diskā nepietiek vietas. "
                              "Atbrīvo vietu un mēģini vēlreiz."));
  EXPECT_THAT(page, Not(HasSubstr("ZipError")));
}

TEST_F(BackupPagesTest, DeletingOldBackupsAndOpeningTheFolder) {
  log_in();
  EXPECT_THAT(after("/settings/backup/delete-old/"),
              HasSubstr("Nav vecu rezerves kopiju, ko dzēst."));
  for (int i = 0; i < 25; ++i)
    backup_file(i % 2 ? "default/2025/Tarvelo-default-backup-" + std::to_string(i) + ".zip"
                      : "tarvelo-backup-" + std::to_string(i) + ".sqlite3",
                i);
  EXPECT_THAT(after("/settings/backup/delete-old/"),
              HasSubstr("Dzēstas vecās rezerves kopijas: 5"));
  EXPECT_FALSE(fs::exists(backups() / "tarvelo-backup-0.sqlite3"));
  EXPECT_TRUE(fs::exists(backups() / "tarvelo-backup-6.sqlite3"));
  EXPECT_THAT(after("/settings/backup/delete-old/"),
              HasSubstr("Nav vecu rezerves kopiju, ko dzēst."));
}

// A server that opens no folders itself names the folder, as the settings
// page names the documents folder: no error shown and none logged (in the
// desktop window the page asks the window to open it instead, naming the
// newest backup). The folder is the newest backup's own, below the backups
// folder; the backups folder itself while there is none.
TEST_F(BackupPagesTest, OpeningTheFolderNamesItWithoutAnError) {
  log_in();
  struct Lines : support::Handler {
    Lines() : Handler(support::LogLevel::Warning) {}
    void emit(std::string_view line) override { text += line; }
    std::string text;
  };
  auto lines = std::make_shared<Lines>();
  core::backup_logger().add_handler(lines);
  const std::string page = after("/settings/backup/open-folder/");
  core::backup_logger().remove_handler(lines);
  EXPECT_THAT(page, HasSubstr("Rezerves kopiju mape: " + backups().string()));
  EXPECT_THAT(page, Not(HasSubstr("neizdevās")));
  EXPECT_EQ(lines->text, "");
  EXPECT_TRUE(fs::is_directory(backups()));
  // The window's page script finds the form it opens through the bridge.
  EXPECT_THAT(page, HasSubstr("action=\"/settings/backup/open-folder/\" class=\"m-0\" "
                              "data-open-backup-folder=\"\">"));

  backup_file("default/2025/Tarvelo-default-backup-20250314-102000.zip", 20);
  backup_file("default/2024/Tarvelo-default-backup-20241231-103000.zip", 10);
  const std::string named = after("/settings/backup/open-folder/");
  EXPECT_THAT(named, HasSubstr("Rezerves kopiju mape: " + (backups() / "default/2025").string()));
  EXPECT_THAT(
      named,
      HasSubstr("data-open-backup-folder=\"" +
                (backups() / "default/2025/Tarvelo-default-backup-20250314-102000.zip").string() +
                "\">"));
}

}  // namespace
}  // namespace tarvelo::invoice_system
