// `tarvelo --manage create_backup` of the real executable.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <signal.h>

#include <fstream>
#include <regex>
#include <thread>

#include <nlohmann/json.hpp>

#include "db/connection.h"
#include "run_process.h"
#include "spawn_process.h"
#include "test_dirs.h"

namespace tarvelo::core {
namespace {
namespace fs = std::filesystem;
using ::testing::HasSubstr;

// The executable comes from the test build folder and every test runs it as a separate process.
const std::string kTarvelo = std::string(TARVELO_TEST_BUILD_DIR) + "/tarvelo";

// The data home points at `home`, and CRITICAL logging keeps log lines out of the output that the
// tests match as a whole.
testing::ProcessResult manage(const fs::path& home, std::vector<std::string> args) {
  args.insert(args.begin(), {kTarvelo, "--manage"});
  return testing::run_process(args, {{"TARVELO_DATA_HOME", home.string()},
                                     {"TARVELO_DESKTOP_RUNTIME", "1"},
                                     {"LOG_LEVEL", "CRITICAL"}});
}

TEST(CreateBackupCommand, PrintsWhereTheBackupWentAndItsSummary) {
  fs::path home = testing::fresh_test_dir("home");
  // migrate creates the schema in data/db.sqlite3 before rows are written to it directly.
  ASSERT_EQ(manage(home, {"migrate"}).status, 0);
  {
    // The block closes this connection before the command opens the same database.
    auto db = db::Connection::open(home / "data/db.sqlite3");
    // One company, two clients, one invoice with its PDF under exports, one proforma whose path is
    // a bare file name, one delivery note linked to the invoice and two products; the manifest
    // counts below follow from these rows.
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
        "'2025-03-14 08:00:00', 1, 1, 1);"
        "INSERT INTO products_productservice (name, unit, created_at, updated_at, "
        "company_profile_id) VALUES ('Konsultācija', 'h', '2025-03-14 08:00:00', "
        "'2025-03-14 08:00:00', 1), ('Kabelis', 'm', '2025-03-14 08:00:00', "
        "'2025-03-14 08:00:00', 1);");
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
  // Two invoice PDFs, LV and EN, plus the two in the older folders make the four PDFs the summary
  // counts.
  for (const char* name : {"REK-250314-1_LV.pdf", "REK-250314-1_EN.pdf"}) {
    fs::path pdf = home / "profiles/default/exports/2025-03-14" / name;
    fs::create_directories(pdf.parent_path());
    std::ofstream(pdf) << "%PDF-1.4";
  }

  // A file the archive cannot hold: the command names it under the summary.
  const fs::path notes = home / "profiles/default/media/notes.txt";
  fs::create_directories(notes.parent_path());
  std::ofstream(notes) << "not an image";

  auto run = manage(home, {"create_backup", "--type", "manual"});
  ASSERT_EQ(run.status, 0) << run.output;
  std::smatch m;
  // The whole output must match: the archive path, its size, a JSON summary whose [^] spans line
  // breaks, then exactly one skipped file with its reason.
  ASSERT_TRUE(std::regex_match(
      run.output, m,
      std::regex("Backup created\\.\nPath: (.*)\nSize: ([0-9]+) bytes\nManifest summary:\n"
                 "(\\{[^]*\\})\nSkipped files \\(not in the archive\\): 1\n - (.*)\n")))
      << run.output;
  // A text file among the media is skipped with the reason type_not_allowed.
  EXPECT_EQ(m[4].str(), notes.string() + " (type_not_allowed)");
  fs::path path = m[1].str();
  // The archive sits one folder level below backups/default.
  EXPECT_EQ(path.parent_path().parent_path(), home / "backups/default");
  EXPECT_TRUE(std::regex_match(path.filename().string(),
                               std::regex("Tarvelo-default-backup-[0-9]{8}-[0-9]{6}\\.zip")));
  // The printed size equals the archive's size on disk.
  EXPECT_EQ(std::stoull(m[2].str()), fs::file_size(path));
  nlohmann::json summary = nlohmann::json::parse(m[3].str());
  std::vector<std::string> keys;
  for (const auto& [key, value] : summary.items()) keys.push_back(key);
  EXPECT_THAT(
      keys, ::testing::ElementsAre("app_version", "backup_type", "checksum", "client_count",
                                   "db_size", "invoice_count", "media_file_count", "pdf_file_count",
                                   "proforma_count", "schema_version", "xml_file_count"));
  // The printed summary equals its own two-space dump, so keys are printed in sorted order with
  // that indentation.
  EXPECT_EQ(m[3].str(), summary.dump(2));
  EXPECT_EQ(summary["pdf_file_count"], 4);
  EXPECT_EQ(summary["client_count"], 2);
  EXPECT_EQ(summary["invoice_count"], 1);
  EXPECT_EQ(summary["proforma_count"], 1);
  // PDFs from the older per-type folders are stored in the archive under the exports folder of
  // their document date.
  auto names = testing::run_process(
      {"/usr/bin/python3", "-c",
       "import sys, zipfile; print('\\n'.join(zipfile.ZipFile(sys.argv[1]).namelist()))",
       path.string()});
  EXPECT_THAT(names.output, HasSubstr("exports/2025-03-14/PRO-250314-2_LV.pdf\n"));
  EXPECT_THAT(names.output, HasSubstr("exports/2025-03-14/PAV-250314-1_LV.pdf\n"));
  // The delivery note count appears only in the manifest inside the archive, not in the printed
  // summary.
  auto note_count = testing::run_process(
      {"/usr/bin/python3", "-c",
       "import sys, json, zipfile; z = zipfile.ZipFile(sys.argv[1]); "
       "print(json.loads(z.read('backup_manifest.json'))['delivery_note_count'])",
       path.string()});
  EXPECT_EQ(note_count.output, "1\n");
  auto readiness = testing::run_process(
      {"/usr/bin/python3", "-c",
       "import sys, json, zipfile; z = zipfile.ZipFile(sys.argv[1]); "
       "r = json.loads(z.read('backup_manifest.json'))['restore_readiness']; "
       "print(r['product_service_count'], r['bank_account_count'], r['company_profile_present'])",
       path.string()});
  // Two products, no bank accounts and a company present, as Python prints them.
  EXPECT_EQ(readiness.output, "2 0 True\n");

  // With --output-dir the archive is placed directly in that folder.
  auto elsewhere = manage(home, {"create_backup", "--output-dir", (home / "out").string()});
  ASSERT_EQ(elsewhere.status, 0) << elsewhere.output;
  EXPECT_THAT(elsewhere.output, HasSubstr("Path: " + (home / "out").string() + "/Tarvelo-"));

  auto full = manage(home, {"create_backup", "--type", "full"});
  EXPECT_NE(full.status, 0);
  // --type accepts only manual, so "full" fails with a non-zero status.
  EXPECT_THAT(full.output, HasSubstr("--type: full not in {manual}"));
}

// Files below `folder` (recursively) whose names start with `prefix`.
std::vector<fs::path> files_below(const fs::path& folder, const std::string& prefix = "") {
  std::vector<fs::path> found;
  std::error_code ec;
  // A walk error ends the search quietly, so a folder that does not exist gives an empty list;
  // rfind at position 0 tests for the prefix, and an empty prefix matches every file.
  for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    if (!it->is_directory() && it->path().filename().string().rfind(prefix, 0) == 0)
      found.push_back(it->path());
  return found;
}

// kill -9 during backups at three points - once the snapshot is taken, once
// the temporary archive exists in the backups folder, once it exists in an
// --output-dir folder - then one start: nothing of them is left, in the data
// home or in the system's temporary folder.
TEST(CreateBackupCommand, KilledBackupsLeaveNothingAfterTheNextStart) {
  const fs::path root = testing::fresh_test_dir("killed");
  const fs::path home = root / "home", temp = root / "tmp", out = root / "out";
  // The children get this folder as TMPDIR, so their snapshot leftovers can be checked in one
  // known place.
  fs::create_directories(temp);
  ASSERT_EQ(manage(home, {"migrate"}).status, 0);
  {
    // Incompressible, so writing the archive takes a while.
    std::ofstream pdf = [&] {
      fs::create_directories(home / "profiles/default/exports/2025-03-14");
      return std::ofstream(home / "profiles/default/exports/2025-03-14/big.pdf", std::ios::binary);
    }();
    std::ifstream random("/dev/urandom", std::ios::binary);
    std::vector<char> piece(1 << 20);
    // 24 pieces of 1 MiB of random bytes.
    for (int i = 0; i < 24; ++i) {
      random.read(piece.data(), static_cast<std::streamsize>(piece.size()));
      pdf.write(piece.data(), static_cast<std::streamsize>(piece.size()));
    }
  }
  // A snapshot folder that an older version left in the system's temporary folder.
  fs::create_directories(temp / "tarvelo-backup-a1B2c3");
  std::ofstream(temp / "tarvelo-backup-a1B2c3/db.sqlite3") << "copy";

  const std::map<std::string, std::optional<std::string>> env = {
      {"TARVELO_DATA_HOME", home.string()},
      {"TARVELO_DESKTOP_RUNTIME", "1"},
      {"LOG_LEVEL", "CRITICAL"},
      {"TMPDIR", temp.string()}};
  // Leftovers are hidden ".Tarvelo-" archives in the backups or output folder, and any file under
  // backups/.work.
  auto leftovers = [&] {
    std::vector<fs::path> all = files_below(home / "backups", ".Tarvelo-");
    for (const fs::path& p : files_below(out, ".Tarvelo-")) all.push_back(p);
    for (const fs::path& p : files_below(home / "backups/.work")) all.push_back(p);
    return all;
  };
  int killed_with_leftovers = 0;
  pid_t last_child = 0;
  for (int round = 0; round < 10; ++round) {
    // Ten rounds cycle through the points 0, 1, 2, 0 and so on; only point 2 writes to the output
    // folder.
    const int point = round % 3;
    std::vector<std::string> args = {kTarvelo, "--manage", "create_backup"};
    if (point == 2) args.insert(args.end(), {"--output-dir", out.string()});
    const pid_t child = testing::spawn_process(args, env, root / "child.log");
    // Point 0 is reached once a db.sqlite3 snapshot shows up in .work; points 1 and 2 once a
    // hidden archive appears in the target folder.
    auto reached = [&] {
      if (point == 0) return !files_below(home / "backups/.work", "db.sqlite3").empty();
      return !files_below(point == 1 ? home / "backups/default" : out, ".Tarvelo-").empty();
    };
    // Waiting ends at the point, when the child finishes by itself, or after 60 seconds, and the
    // child is killed in each case.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!reached() && !testing::process_ended(child) &&
           std::chrono::steady_clock::now() < deadline)
      std::this_thread::yield();
    ::kill(child, SIGKILL);
    testing::wait_process(child);
    last_child = child;
    // A round counts only if it left something behind, so at least one round must really interrupt
    // a backup.
    if (!leftovers().empty()) ++killed_with_leftovers;
  }
  EXPECT_GT(killed_with_leftovers, 0) << "no round was killed in the middle";
  // And a PDF write killed before its rename (the last killed process's).
  const fs::path pdf_leftover = home / "profiles/default/exports/2025-03-14" /
                                ("REK-1_LV.pdf.tmp-" + std::to_string(last_child) + "-1");
  std::ofstream(pdf_leftover) << "%PDF-1.4 half";

  // The start: the server runs the clean-up before it binds, so a port that
  // is taken still lets it run and then ends the child.
  testing::TakenPort port;
  // The taken port makes runserver fail to bind after its clean-up has run, hence the non-zero
  // status checked below.
  auto start_env = env;
  start_env["LOG_LEVEL"] = "INFO";  // the backup removals are logged at info level
  testing::ProcessResult start = testing::run_process(
      {kTarvelo, "--manage", "runserver", "127.0.0.1:" + std::to_string(port.number())}, start_env);
  EXPECT_NE(start.status, 0) << start.output;
  EXPECT_THAT(leftovers(), ::testing::IsEmpty());
  // The temporary folder must be empty, including the older snapshot folder created before the
  // rounds.
  EXPECT_THAT(files_below(temp), ::testing::IsEmpty());
  EXPECT_FALSE(fs::exists(pdf_leftover));
  EXPECT_THAT(testing::read_file(home / "logs/web.log"),
              HasSubstr("Removed temporary file of an interrupted document write: " +
                        pdf_leftover.string()));
  EXPECT_THAT(testing::read_file(home / "logs/backup.log"),
              HasSubstr("Removed interrupted backup leftover " +
                        (temp / "tarvelo-backup-a1B2c3").string()));
  // The live database was never touched.
  auto db = db::Connection::open(home / "data/db.sqlite3");
  // integrity_check returns "ok" only for a sound database file.
  EXPECT_EQ(db.query_one("PRAGMA integrity_check")->get_text(0), "ok");
}

TEST(CreateBackupCommand, SkippedNamesReadBackWithoutDoubt) {
  fs::path home = testing::fresh_test_dir("home");
  ASSERT_EQ(manage(home, {"migrate"}).status, 0);
  const fs::path media = home / "profiles/default/media";
  fs::create_directories(media);
  // The names hold a newline, a backslash, a tab and a byte that is not valid UTF-8.
  for (const char* name : {"a\nb.png", "back\\x41.png", "tab\there.png", "\xff.png"})
    std::ofstream(media / name) << "png";
  auto run = manage(home, {"create_backup"});
  ASSERT_EQ(run.status, 0) << run.output;
  const std::string m = media.string();
  // Each name is printed escaped so it reads back one way: a newline as \n, a tab as \t, a
  // backslash doubled so "\x41" is not taken as an escape, and the bad byte as \xFF in upper-case
  // hex.
  EXPECT_THAT(run.output, HasSubstr("Skipped files (not in the archive): 4\n"
                                    " - " +
                                    m +
                                    "/a\\nb.png (unarchivable_name)\n"
                                    " - " +
                                    m +
                                    "/back\\\\x41.png (unarchivable_name)\n"
                                    " - " +
                                    m +
                                    "/tab\\there.png (unarchivable_name)\n"
                                    " - " +
                                    m + "/\\xFF.png (unarchivable_name)\n"));
}

TEST(CreateBackupCommand, AFailureIsACommandError) {
  fs::path home = testing::fresh_test_dir("home");
  auto run = manage(home, {"create_backup"});
  // Without migrate the database file does not exist, so the command ends with status 1 and a
  // CommandError naming the path it expected.
  EXPECT_EQ(run.status, 1);
  EXPECT_THAT(run.output, HasSubstr("CommandError: SQLite database not found: " +
                                    (home / "data/db.sqlite3").string()));
}

}  // namespace
}  // namespace tarvelo::core
