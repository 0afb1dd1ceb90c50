// `tarvelo --manage create_backup` of the real executable.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <regex>

#include <nlohmann/json.hpp>

#include "db/connection.h"
#include "run_process.h"
#include "test_dirs.h"

namespace tarvelo::core {
namespace {
namespace fs = std::filesystem;
using ::testing::HasSubstr;

// The executable under test, taken from the build directory the test was compiled with.
const std::string kTarvelo = std::string(TARVELO_TEST_BUILD_DIR) + "/tarvelo";

// Prepends the executable and "--manage" to `args`. The data home is pointed at the test's own
// folder, so each run sees only what the test created there.
testing::ProcessResult manage(const fs::path& home, std::vector<std::string> args) {
  args.insert(args.begin(), {kTarvelo, "--manage"});
  return testing::run_process(args, {{"TARVELO_DATA_HOME", home.string()},
                                     {"TARVELO_DESKTOP_RUNTIME", "1"},
                                     {"LOG_LEVEL", "CRITICAL"}});
}

TEST(CreateBackupCommand, PrintsWhereTheBackupWentAndItsSummary) {
  fs::path home = testing::fresh_test_dir("home");
  // "migrate" creates the database at data/db.sqlite3, which the inserts below fill.
  ASSERT_EQ(manage(home, {"migrate"}).status, 0);
  {
    // Inserts one company, two clients, one invoice, one proforma and one delivery note. Only the
    // invoice stores a path under exports; the proforma and the note store bare file names.
    auto db = db::Connection::open(home / "data/db.sqlite3");
    db.execute_script(
        "INSERT INTO companies_companyprofile (name, registration_number, email, created_at, "
        "updated_at) VALUES ('SIA Zaļais kalns', '40003000000', 'a@b.lv', '2025-03-14 08:00:00', "
        "'2025-03-14 08:00:00');"
        "INSERT INTO clients_client (name, registration_number, created_at, updated_at, "
        "company_profile_id) VALUES ('Klients 1', '1', '2025-03-14 08:00:00', "
        "'2025-03-14 08:00:00', 1), ('Klients 2', '2', '2025-03-14 08:00:00', "
        "'2025-03-14 08:00:00', 1);"
        "INSERT INTO invoices_invoice (invoice_number, document_type, issue_date, due_date, "
        "pdf_file, created_at, updated_at, client_id, company_profile_id) VALUES "
        "('REK-250314/1', 'invoice', '2025-03-14', '2025-03-28', "
        "'exports/2025-03-14/REK-250314-1_LV.pdf', '2025-03-14 08:00:00', '2025-03-14 08:00:00', "
        "1, 1), ('PRO-250314/2', 'proforma', '2025-03-14', '2025-03-28', 'PRO-250314-2_LV.pdf', "
        "'2025-03-14 08:00:00', '2025-03-14 08:00:00', 2, 1);"
        "INSERT INTO delivery_notes_deliverynote (number, date, pdf_file, sender_name, "
        "sender_registration_number, sender_legal_address, receiver_name, "
        "receiver_registration_number, receiver_legal_address, related_invoice_number_snapshot, "
        "created_at, updated_at, client_id, company_profile_id, related_invoice_id) VALUES "
        "('PAV-250314/1', '2025-03-14', 'PAV-250314-1_LV.pdf', 'SIA Zaļais kalns', '40003000000', "
        "'Rīga', 'Klients 1', '1', 'Rīga', 'REK-250314/1', '2025-03-14 08:00:00', "
        "'2025-03-14 08:00:00', 1, 1, 1);");
  }
  {
    // The advance invoice's and the note's PDFs lie in the older per-type folders.
    for (const char* old :
         {"proformas/pdf/PRO-250314-2_LV.pdf", "delivery_notes/pdf/PAV-250314-1_LV.pdf"}) {
      fs::path pdf = home / "profiles/default/documents" / old;
      fs::create_directories(pdf.parent_path());
      std::ofstream(pdf) << "%PDF-1.4";
    }
  }
  // Only the LV file is referenced in the database. The EN file can reach the archive only through
  // the exports scan, so the expected count of 4 PDFs includes it.
  for (const char* name : {"REK-250314-1_LV.pdf", "REK-250314-1_EN.pdf"}) {
    fs::path pdf = home / "profiles/default/exports/2025-03-14" / name;
    fs::create_directories(pdf.parent_path());
    std::ofstream(pdf) << "%PDF-1.4";
  }

  auto run = manage(home, {"create_backup", "--type", "manual"});
  ASSERT_EQ(run.status, 0) << run.output;
  std::smatch m;
  // The whole output must match. `[^]*` matches any character, newlines included, so it captures
  // the multi-line JSON summary.
  ASSERT_TRUE(std::regex_match(
      run.output, m,
      std::regex("Backup created\\.\nPath: (.*)\nSize: ([0-9]+) bytes\nManifest summary:\n"
                 "(\\{[^]*\\})\n")))
      << run.output;
  fs::path path = m[1].str();
  // The archive lies one folder below backups/default.
  EXPECT_EQ(path.parent_path().parent_path(), home / "backups/default");
  EXPECT_TRUE(std::regex_match(path.filename().string(),
                               std::regex("Tarvelo-default-backup-[0-9]{8}-[0-9]{6}\\.zip")));
  EXPECT_EQ(std::stoull(m[2].str()), fs::file_size(path));
  nlohmann::json summary = nlohmann::json::parse(m[3].str());
  std::vector<std::string> keys;
  for (const auto& [key, value] : summary.items()) keys.push_back(key);
  // nlohmann::json keeps object keys sorted, so this checks the exact set of summary keys.
  // delivery_note_count is not among them; it is read from the archived manifest below.
  EXPECT_THAT(
      keys, ::testing::ElementsAre("app_version", "backup_type", "checksum", "client_count",
                                   "db_size", "invoice_count", "media_file_count", "pdf_file_count",
                                   "proforma_count", "schema_version", "xml_file_count"));
  // The summary must be printed exactly as dump(2) formats it: two-space indent and sorted keys.
  EXPECT_EQ(m[3].str(), summary.dump(2));
  EXPECT_EQ(summary["pdf_file_count"], 4);
  EXPECT_EQ(summary["client_count"], 2);
  EXPECT_EQ(summary["invoice_count"], 1);
  // invoice_count and proforma_count are split by document_type: one of each.
  EXPECT_EQ(summary["proforma_count"], 1);
  auto names = testing::run_process(
      {"/usr/bin/python3", "-c",
       "import sys, zipfile; print('\\n'.join(zipfile.ZipFile(sys.argv[1]).namelist()))",
       path.string()});
  // PDFs found in the older per-type folders are archived under exports/ with their document's
  // issue date.
  EXPECT_THAT(names.output, HasSubstr("exports/2025-03-14/PRO-250314-2_LV.pdf\n"));
  EXPECT_THAT(names.output, HasSubstr("exports/2025-03-14/PAV-250314-1_LV.pdf\n"));
  auto notes = testing::run_process(
      {"/usr/bin/python3", "-c",
       "import sys, json, zipfile; z = zipfile.ZipFile(sys.argv[1]); "
       "print(json.loads(z.read('backup_manifest.json'))['delivery_note_count'])",
       path.string()});
  EXPECT_EQ(notes.output, "1\n");

  // With --output-dir, the archive is written directly into that folder.
  auto elsewhere = manage(home, {"create_backup", "--output-dir", (home / "out").string()});
  ASSERT_EQ(elsewhere.status, 0) << elsewhere.output;
  EXPECT_THAT(elsewhere.output, HasSubstr("Path: " + (home / "out").string() + "/Tarvelo-"));

  auto full = manage(home, {"create_backup", "--type", "full"});
  EXPECT_NE(full.status, 0);
  // Only the "manual" type is accepted; any other value is refused with the list of choices.
  EXPECT_THAT(full.output, HasSubstr("--type: full not in {manual}"));
}

TEST(CreateBackupCommand, AFailureIsACommandError) {
  fs::path home = testing::fresh_test_dir("home");
  auto run = manage(home, {"create_backup"});
  // Without "migrate" there is no database, so the command exits with status 1 and names the
  // missing path.
  EXPECT_EQ(run.status, 1);
  EXPECT_THAT(run.output, HasSubstr("CommandError: SQLite database not found: " +
                                    (home / "data/db.sqlite3").string()));
}

}  // namespace
}  // namespace tarvelo::core
