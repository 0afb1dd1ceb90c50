// The maintenance and build starter commands through the real executable on a
// fresh data home: rotated logs, demo-data clean-up with its database copy,
// the starter database and runtime skeleton with their refusals, and the
// frontend check's stop when no server listens.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <regex>

#include "manage_home.h"

namespace tarvelo::invoice_system {
namespace {
namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;

// The ManageHome fixture unchanged: a migrated home with the file and SQL helpers.
class MaintenanceCommands : public testing::ManageHome {};

// Only rotated log names past the retention age are deleted, and only with --confirm. Other files
// in logs are kept or just reported.
TEST_F(MaintenanceCommands, CleanupLogsDeletesOnlyOldRotatedLogs) {
  const fs::path logs = home_ / "logs";
  // All seven are 30 days old. By the checks below, only errors.log.1 and web.log.2.1 are treated
  // as old rotated logs.
  for (const char* name : {"errors.log.1", "web.log.2.1", "errors.log.bak", "notes.txt",
                           "launcher.log", "crash.dmp", "web.log.x"})
    touch(logs / name, 30);
  // web.log.3 is one day old, which is inside the default retention, so only the zero-day run
  // below catches it.
  touch(logs / "web.log.3", 1);

  // Without --confirm the command only lists what it would delete.
  testing::ProcessResult dry = manage({"cleanup_logs"});
  EXPECT_EQ(dry.status, 0) << dry.output;
  EXPECT_THAT(dry.output, HasSubstr("cleanup_logs mode: DRY RUN\n"));
  EXPECT_THAT(dry.output, HasSubstr("Retention: rotated logs older than 14 days\n"));
  // The list holds the two old rotated logs in this order, and web.log.3 is missing because it is
  // too new.
  EXPECT_THAT(dry.output,
              HasSubstr("Old rotated log files:\n - " + (logs / "errors.log.1").string() + "\n - " +
                        (logs / "web.log.2.1").string() + "\n"));
  // crash.dmp is named in the report but never deleted.
  EXPECT_THAT(dry.output, HasSubstr((logs / "crash.dmp").string() +
                                    " (development/runtime artifact; not deleted automatically)"));
  EXPECT_THAT(dry.output,
              HasSubstr("Dry-run only. Re-run with --confirm to delete these rotated logs."));
  EXPECT_TRUE(fs::exists(logs / "errors.log.1"));

  // A retention of -3 days is reported as 0 days, so web.log.3 also counts, which makes 3
  // deletions.
  testing::ProcessResult done = manage({"cleanup_logs", "--confirm", "--days", "-3"});
  EXPECT_EQ(done.status, 0) << done.output;
  EXPECT_THAT(done.output, HasSubstr("Retention: rotated logs older than 0 days\n"));
  EXPECT_THAT(done.output, HasSubstr("Deleted rotated log files: 3"));
  for (const char* gone : {"errors.log.1", "web.log.2.1", "web.log.3"})
    EXPECT_FALSE(fs::exists(logs / gone)) << gone;
  for (const char* kept : {"errors.log.bak", "notes.txt", "launcher.log", "crash.dmp", "web.log.x"})
    EXPECT_TRUE(fs::exists(logs / kept)) << kept;
  // A third run finds nothing left to delete.
  EXPECT_THAT(manage({"cleanup_logs"}).output, HasSubstr("No old rotated log files found."));
}

// The dry run counts records and referenced export files. --confirm copies the database and those
// files into backups, then deletes them and leaves files outside the data home.
TEST_F(MaintenanceCommands, CleanupDemoDataCopiesTheDatabaseThenDeletes) {
  // One export file lies under the profile, one under the home's exports, and one user file sits
  // outside the data home.
  const fs::path dated = home_ / "profiles/default/exports/2026-03-05/REK-1.pdf";
  const fs::path old_xml = home_ / "exports/xml/REK-1.xml";
  const fs::path users_copy = root_ / "Dokumenti/REK-1.pdf";
  touch(dated, 0);
  touch(old_xml, 0);
  touch(users_copy, 0);
  // Invoice 1 has a line and two stored export paths. Invoice 2 becomes a proforma whose PDF path
  // climbs out of the profile folder. Foreign keys are off during the insert.
  sql(R"sql(
INSERT INTO clients_client (id, name, registration_number, created_at, updated_at, company_profile_id)
  VALUES (1, 'SIA A', '4000', '2025-01-31', '2025-01-31', 1);
INSERT INTO invoices_invoice (id, invoice_number, issue_date, created_at, updated_at, client_id,
                              company_profile_id, pdf_file, xml_file)
  VALUES (1, 'REK-250131/1', '2025-01-31', '2025-01-31', '2025-01-31', 1, 1,
          'exports/2026-03-05/REK-1.pdf', 'old/REK-1.xml'),
         (2, 'PRO-250131/2', '2025-01-31', '2025-01-31', '2025-01-31', 1, 1, '../../x.pdf', '');
UPDATE invoices_invoice SET document_type = 'proforma' WHERE id = 2;
INSERT INTO invoices_invoiceline (description, quantity, unit, unit_price, vat_rate, line_subtotal,
                                  line_vat, line_total, created_at, updated_at, invoice_id)
  VALUES ('a', 1000, 'h', 100, 2100, 100, 21, 121, '2025-01-31', '2025-01-31', 1);
)sql");

  // Without --confirm the command counts and lists. Invoices and proformas are counted apart by
  // document_type.
  testing::ProcessResult dry = manage({"cleanup_demo_data"});
  EXPECT_EQ(dry.status, 0) << dry.output;
  EXPECT_THAT(dry.output, HasSubstr("cleanup_demo_data mode: DRY RUN\nClients: 1\nInvoices: 1\n"
                                    "Proformas: 1\nInvoice lines: 1\nXML validation runs: 0\n"
                                    "Invoice number sequences: 0\n"
                                    "Referenced PDF/XML export files: 2\n"));
  EXPECT_THAT(dry.output, HasSubstr(" - " + dated.string()));
  // The dry run deletes nothing.
  EXPECT_EQ(count("invoices_invoice"), 2);

  // --confirm copies the database into backups first and then deletes.
  testing::ProcessResult done = manage({"cleanup_demo_data", "--confirm"});
  EXPECT_EQ(done.status, 0) << done.output;
  EXPECT_THAT(done.output, HasSubstr("Database copy: " + (home_ / "backups").string()));
  // Every deleted file is kept in the copy the command names, beside the database copy.
  std::smatch copy;
  // The captured group runs up to the end of the labelled line.
  ASSERT_TRUE(std::regex_search(done.output, copy, std::regex("Export files copy: (.*)\n")))
      << done.output;
  const fs::path kept = copy[1].str();
  EXPECT_EQ(kept.parent_path(), home_ / "backups");
  // Dropping the last 6 characters of the copy folder's path and adding .sqlite3 gives the
  // database copy's path, so the two share a stem in backups.
  EXPECT_TRUE(fs::exists(kept.string().substr(0, kept.string().size() - 6) + ".sqlite3"));
  // Copied files keep their path relative to the data home and the "x" that touch wrote.
  EXPECT_EQ(testing::read_file(kept / "profiles/default/exports/2026-03-05/REK-1.pdf"), "x");
  EXPECT_EQ(testing::read_file(kept / "exports/xml/REK-1.xml"), "x");
  EXPECT_THAT(done.output, HasSubstr("Deleted clients: 1\nDeleted invoices/proformas: 2\n"
                                     "Deleted invoice number sequences: 0\n"
                                     "Deleted PDF/XML export files: 2"));
  // Clients, invoices and lines are all removed.
  EXPECT_EQ(count("invoices_invoice") + count("invoices_invoiceline") + count("clients_client"), 0);
  EXPECT_FALSE(fs::exists(dated));
  EXPECT_FALSE(fs::exists(old_xml));
  // The file outside the data home stays.
  EXPECT_TRUE(fs::exists(users_copy));
  // One backups_backupmetadata row is recorded.
  EXPECT_EQ(count("backups_backupmetadata"), 1);
}

TEST_F(MaintenanceCommands, CleanupDemoDataIsRefusedWhileDeliveryNotesExist) {
  // A delivery note tied to client 1 blocks the clean-up. It is inserted with foreign keys off, so
  // its invoice reference need not exist.
  sql(R"sql(
INSERT INTO clients_client (id, name, registration_number, created_at, updated_at, company_profile_id)
  VALUES (1, 'SIA A', '4000', '2025-01-31', '2025-01-31', 1);
INSERT INTO delivery_notes_deliverynote (id, number, date, sender_name, sender_registration_number,
    sender_legal_address, receiver_name, receiver_registration_number, receiver_legal_address,
    related_invoice_number_snapshot, created_at, updated_at, client_id, company_profile_id,
    related_invoice_id)
  VALUES (1, 'PAV-1', '2025-01-31', 's', 's', 's', 'r', 'r', 'r', 'REK-1', '2025-01-31',
          '2025-01-31', 1, 1, 1);
)sql");
  testing::ProcessResult run = manage({"cleanup_demo_data", "--confirm"});
  // Status 1 with nothing deleted: the client row is still there.
  EXPECT_EQ(run.status, 1);
  EXPECT_THAT(run.output, HasSubstr("Deletion refused"));
  EXPECT_EQ(count("clients_client"), 1);
}

// prepare_build_db needs exactly one of --dry-run or --confirm, refuses to overwrite or to write
// under the live data, and replaces a half-built result. prepare_desktop_build_data refuses live
// folders.
TEST_F(MaintenanceCommands, StarterDatabaseAndRuntimeSkeleton) {
  const fs::path out = root_ / "starter";
  testing::ProcessResult dry =
      manage({"prepare_build_db", "--dry-run", "--output-dir", out.string()});
  EXPECT_EQ(dry.status, 0) << dry.output;
  EXPECT_THAT(dry.output, HasSubstr("prepare_build_db mode: DRY RUN\n"));
  EXPECT_FALSE(fs::exists(out));
  // Neither flag, or both flags together, is rejected with a non-zero status.
  EXPECT_NE(manage({"prepare_build_db", "--output-dir", out.string()}).status, 0);
  EXPECT_NE(manage({"prepare_build_db", "--dry-run", "--confirm"}).status, 0);

  testing::ProcessResult made =
      manage({"prepare_build_db", "--confirm", "--output-dir", out.string()});
  EXPECT_EQ(made.status, 0) << made.output;
  // The manifest describes a starter database, not a copy of working data.
  std::ifstream manifest(out / "build_db_manifest.json");
  const std::string text((std::istreambuf_iterator<char>(manifest)), {});
  EXPECT_THAT(text, HasSubstr("\"purpose\": \"desktop_build_starter_database\""));
  EXPECT_THAT(text, HasSubstr("\"contains_working_database\": false"));
  // The manifest file does not end in a newline.
  EXPECT_NE(text.back(), '\n');
  EXPECT_TRUE(fs::exists(out / "media/company_logos/.gitkeep"));
  {
    // The starter database has the schema but no invoices.
    auto conn = db::Connection::open(out / "data/db.sqlite3");
    EXPECT_EQ(conn.query_one("SELECT COUNT(*) FROM invoices_invoice")->get_int(0), 0);
  }
  // A second confirmed run reports that the existing database stays. Only the message is checked
  // here.
  EXPECT_THAT(manage({"prepare_build_db", "--confirm", "--output-dir", out.string()}).output,
              HasSubstr("Starter DB already exists and will not be overwritten: "));
  // An output folder under the home's data folder is refused.
  EXPECT_THAT(
      manage({"prepare_build_db", "--confirm", "--output-dir", (home_ / "data/x").string()}).output,
      HasSubstr("Refusing to prepare a build DB inside a live runtime data directory."));

  // What a run killed half-way left - a half-migrated database without its
  // manifest, and the file it was building - is replaced by a whole one.
  const fs::path killed = root_ / "killed-starter";
  fs::create_directories(killed / "data");
  // A database holding only a stray table stands for one a killed run migrated half-way.
  db::Connection::open(killed / "data/db.sqlite3").execute_script("CREATE TABLE half (x);");
  // Leftover .building file from the interrupted run.
  std::ofstream(killed / "data/.db.sqlite3.building") << "torn";
  testing::ProcessResult replaced =
      manage({"prepare_build_db", "--confirm", "--output-dir", killed.string()});
  EXPECT_EQ(replaced.status, 0) << replaced.output;
  // The message names the database being replaced.
  EXPECT_THAT(replaced.output, HasSubstr("Replacing an incomplete starter DB left by an "
                                         "interrupted run: " +
                                         (killed / "data/db.sqlite3").string()));
  {
    auto conn = db::Connection::open(killed / "data/db.sqlite3");
    EXPECT_EQ(conn.query_one("SELECT COUNT(*) FROM invoices_invoice")->get_int(0), 0);
    // The stray table is gone, so a whole new database replaced the old file rather than migrating
    // it.
    EXPECT_FALSE(conn.query_one("SELECT 1 FROM sqlite_master WHERE name = 'half'"));
  }
  EXPECT_TRUE(fs::exists(killed / "build_db_manifest.json"));
  // Neither .building file is left behind, and the manifest now exists.
  EXPECT_FALSE(fs::exists(killed / "data/.db.sqlite3.building"));
  EXPECT_FALSE(fs::exists(killed / ".build_db_manifest.json.building"));

  const fs::path skeleton = root_ / "skeleton";
  // A folder that holds only logs/.gitkeep already counts as not empty.
  fs::create_directories(skeleton / "logs");
  std::ofstream(skeleton / "logs/.gitkeep") << "kept";
  // Without --force a non-empty output folder is refused.
  EXPECT_THAT(manage({"prepare_desktop_build_data", "--output-dir", skeleton.string()}).output,
              HasSubstr("Output directory is not empty."));
  testing::ProcessResult forced =
      manage({"prepare_desktop_build_data", "--output-dir", skeleton.string(), "--force"});
  // With --force the command fills the skeleton and lists the folders it made, including
  // releases/staged.
  EXPECT_EQ(forced.status, 0) << forced.output;
  EXPECT_THAT(forced.output, HasSubstr(" - " + (skeleton / "releases/staged").string()));
  // The existing .gitkeep keeps its content "kept", so --force does not overwrite it.
  std::ifstream kept(skeleton / "logs/.gitkeep");
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(kept)), {}), "kept");
  EXPECT_TRUE(fs::exists(skeleton / "README.txt"));
  // The skeleton has no database.
  EXPECT_FALSE(fs::exists(skeleton / "data/db.sqlite3"));
  // Folders inside the live home are refused with the message for inside the data directory.
  for (const fs::path& live : {home_ / "logs", home_ / "exports/pdf"})
    EXPECT_THAT(manage({"prepare_desktop_build_data", "--output-dir", live.string()}).output,
                HasSubstr("Refusing to prepare build data inside a live runtime data directory."))
        << live;
  // The data home itself, a folder inside it and one around it: refused with
  // or without --force, and nothing is written.
  for (const fs::path& live : {home_, home_ / "profiles", root_}) {
    // The folder's modification time records whether anything was created or removed in it.
    const auto before = fs::last_write_time(live);
    testing::ProcessResult refused =
        manage({"prepare_desktop_build_data", "--force", "--output-dir", live.string()});
    // Status 1 even with --force, and the message names the live home.
    EXPECT_EQ(refused.status, 1) << live;
    EXPECT_THAT(refused.output, HasSubstr("Refusing to prepare build data in, inside or around the "
                                          "live data home: " +
                                          home_.string()));
    EXPECT_FALSE(fs::exists(live / "desktop_runtime_manifest.json")) << live;
    // An unchanged modification time shows nothing was written into the folder.
    EXPECT_EQ(fs::last_write_time(live), before) << live;
  }
}

// Nothing listens on port 9 here, so the check fails to connect within the two-second timeout and
// stops before any asset checks.
TEST_F(MaintenanceCommands, VerifyFrontendStopsWhenNothingListens) {
  testing::ProcessResult r =
      manage({"verify_frontend", "--base-url", "http://127.0.0.1:9//", "--timeout", "2"});
  EXPECT_EQ(r.status, 1) << r.output;
  // The error shows the base URL without its trailing slashes.
  EXPECT_THAT(r.output, HasSubstr("CommandError: Cannot reach http://127.0.0.1:9: "));
  EXPECT_THAT(r.output, Not(HasSubstr("CSS OK")));
}

}  // namespace
}  // namespace tarvelo::invoice_system
