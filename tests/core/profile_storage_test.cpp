/*
 * Tests for the default profile's storage under the data home named by TARVELO_DATA_HOME. The
 * fixture fixes the clock to a moment where the UTC date and the Riga date differ, so "today" in
 * these tests is the Riga date. Checked here are how dates become folder names, how export
 * references map to managed paths and which ones are refused, and which storage folders are
 * created.
 */
#include "core/profile_storage.h"

#include <gtest/gtest.h>

#include "core/data_home.h"
#include "support/clock.h"
#include "test_dirs.h"

namespace tarvelo::core {
namespace {
namespace fs = std::filesystem;
using namespace std::chrono;

class ProfileStorage : public ::testing::Test {
 protected:
  // Each test gets a fresh data home in desktop runtime, and TearDown restores the clock and
  // clears both variables, so other tests are not affected.
  void SetUp() override {
    home_ = testing::fresh_test_dir("profile-storage");
    setenv("TARVELO_DATA_HOME", home_.c_str(), 1);
    setenv("TARVELO_DESKTOP_RUNTIME", "1", 1);
    // 2024-03-04 22:30 UTC is already 2024-03-05 in Riga.
    support::set_clock_for_tests(std::make_shared<support::FixedClock>(
        sys_days{year{2024} / 3 / 4} + hours{22} + minutes{30}));
  }
  void TearDown() override {
    support::reset_clock();
    unsetenv("TARVELO_DATA_HOME");
    unsetenv("TARVELO_DESKTOP_RUNTIME");
  }
  fs::path home_;
};

TEST_F(ProfileStorage, DateFolderNames) {
  // An ISO timestamp keeps its own date.
  EXPECT_EQ(date_folder_name(std::string("2024-03-05T10:00:00+00:00")), "2024-03-05");
  EXPECT_EQ(date_folder_name(year_month_day{year{2023} / 12 / 31}), "2023-12-31");
  // A day-first date string is not read as a date, so today's Riga date is used instead.
  EXPECT_EQ(date_folder_name(std::string("05.03.2024")), "2024-03-05");  // today in Riga
  // With no value, today's Riga date is used as well.
  EXPECT_EQ(date_folder_name({}), "2024-03-05");
}

TEST_F(ProfileStorage, ReferencesAndManagedPaths) {
  // Only the file name is kept from a Windows-style path, under exports/ and the date folder.
  EXPECT_EQ(get_document_export_relative_path(std::string("2024-03-05"), "C:\\tmp\\INV-1.pdf"),
            "exports/2024-03-05/INV-1.pdf");
  // Creates the date folder and returns the path under the default profile.
  fs::path pdf = managed_invoice_pdf_path("invoice", "INV-1.pdf", std::string("2024-03-05"));
  EXPECT_EQ(pdf, fs::weakly_canonical(home_ / "profiles/default/exports/2024-03-05/INV-1.pdf"));
  EXPECT_TRUE(fs::is_directory(pdf.parent_path()));
  // A reference with backslashes resolves to the same managed file.
  EXPECT_EQ(profile_path_for_relative("exports\\2024-03-05\\INV-1.pdf"), pdf);

  // Traversal, absolute paths and empty references are refused.
  for (const char* bad : {"../secret", "/etc/passwd", "exports/../../x", ""}) {
    EXPECT_THROW(profile_path_for_relative(bad), ProfileStorageError) << bad;
  }
  try {
    profile_relative_path({"exports", ".."});
  } catch (const ProfileStorageError& e) {
    EXPECT_STREQ(e.what(), "Document storage path traversal is not allowed.");
  }
}

TEST_F(ProfileStorage, StorageDirsAndEvidenceFolder) {
  auto folders = ensure_profile_storage_dirs();
  // The storage set is eight folders, and every one exists afterwards.
  EXPECT_EQ(folders.size(), 8u);
  for (const fs::path& folder : folders) EXPECT_TRUE(fs::is_directory(folder)) << folder;
  // Backups sit outside profiles, in a per-profile folder under backups.
  EXPECT_EQ(get_profile_backup_dir(), home_ / "backups/default");
  EXPECT_TRUE(fs::exists(get_profile_json_path()));
  // With no date, the evidence folder falls under today's Riga export folder and is created.
  fs::path evidence = get_profile_vat_evidence_dir({});
  EXPECT_EQ(evidence, home_ / "profiles/default/exports/2024-03-05/vat_evidence");
  EXPECT_TRUE(fs::is_directory(evidence));
}

}  // namespace
}  // namespace tarvelo::core
