/*
 * Tests run_migrate_command, the command-line front end to migrations. It takes a registry, a
 * database path, an optional app and migration name, an output stream and an error stream, and it
 * returns an exit status. The first test follows the printed lines across three runs on one file.
 * The second makes a later migration fail in two ways, a full disk and a bad query. It checks the
 * status, the Latvian text on the error stream and that the file still holds only what the first
 * migration made.
 */
#include "db/migrate_command.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

#include <sstream>

#include "db/connection.h"
#include "test_dirs.h"

namespace tarvelo::db {
namespace {

TEST(MigrateCommandTest, PrintsOneLinePerMigrationThenNothingToApply) {
  const auto db_path = tarvelo::testing::fresh_test_dir("db") / "data" / "db.sqlite3";
  // Only the directory is made here; the later exists check shows the command creates the database
  // file itself.
  std::filesystem::create_directories(db_path.parent_path());
  MigrationRegistry registry;
  registry.add("clients", "0001_initial", "CREATE TABLE clients_client (id INTEGER PRIMARY KEY)");
  registry.add("clients", "0002_name", "ALTER TABLE clients_client ADD COLUMN name TEXT");

  std::ostringstream first;
  // Naming clients.0001_initial as the target applies just that migration, so exactly one line is
  // printed.
  EXPECT_EQ(run_migrate_command(registry, db_path, "clients", "0001_initial", first, std::cerr), 0);
  EXPECT_EQ(first.str(), "  Applying clients.0001_initial... OK\n");
  EXPECT_TRUE(std::filesystem::exists(db_path));

  std::ostringstream second;
  // With no target, everything still pending is applied, which here is only 0002_name.
  EXPECT_EQ(run_migrate_command(registry, db_path, std::nullopt, std::nullopt, second, std::cerr),
            0);
  EXPECT_EQ(second.str(), "  Applying clients.0002_name... OK\n");

  std::ostringstream third;
  EXPECT_EQ(run_migrate_command(registry, db_path, std::nullopt, std::nullopt, third, std::cerr),
            0);
  EXPECT_EQ(third.str(), "No migrations to apply.\n");
}

// A full disk, met for real: the step fills the pages the connection may
// use (max_page_count), as a write meets a disk with no room left.
void fill_the_database(Connection& conn) {
  // The filler table is created inside the failing migration, so the later check that it is absent
  // proves the rollback removed it.
  conn.execute("CREATE TABLE clients_filler (text TEXT)");
  const auto pages = conn.query_one("PRAGMA page_count")->get_int(0);
  // The file is capped at four pages beyond its current size, so the 4000-character inserts run
  // into the cap, as a write would on a full disk.
  conn.execute_script("PRAGMA max_page_count = " + std::to_string(pages + 4));
  for (int i = 0; i < 100; ++i)
    conn.execute("INSERT INTO clients_filler VALUES (?)", std::string(4000, 'x'));
}

TEST(MigrateCommandTest, AFailedMigrationSaysWhyInLatvianAndLeavesTheDataAsItWas) {
  struct Case {
    const char* name;
    std::function<void(Connection&)> run;
    int status;
    const char* says;
  } cases[] = {
      {"0002_full", fill_the_database, kMigrateDiskFullStatus,
       "Datu bāzes atjaunināšana neizdevās (clients.0002_full): diskā nepietiek vietas. Nekas "
       "netika mainīts: dati ir tādi, kādi bija pirms atjaunināšanas. Atbrīvo vietu diskā un "
       "palaid programmu vēlreiz.\n"},
      {"0002_broken",
       [](Connection& conn) {
         // The update changes data before the failing select, so the test can check that a real
         // change is undone and not merely never made.
         conn.execute("UPDATE clients_client SET id = id + 1");
         conn.execute("SELECT no_such_column FROM clients_client");
       },
       kMigrateFailedStatus, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto db_path = tarvelo::testing::fresh_test_dir("db") / "data" / "db.sqlite3";
    std::filesystem::create_directories(db_path.parent_path());
    MigrationRegistry registry;
    registry.add("clients", "0001_initial",
                 "CREATE TABLE clients_client (id INTEGER PRIMARY KEY); "
                 "INSERT INTO clients_client VALUES (1)");
    std::ostringstream ignored, none;
    // A baseline with one client row (id 1) and one history row; the output of this run is
    // discarded.
    ASSERT_EQ(run_migrate_command(registry, db_path, std::nullopt, std::nullopt, ignored, none), 0);
    // Built by hand so it can carry a code step in run rather than SQL text.
    Migration failing;
    failing.app = "clients";
    failing.name = c.name;
    failing.run = c.run;
    registry.add(std::move(failing));

    std::ostringstream out, err;
    EXPECT_EQ(run_migrate_command(registry, db_path, std::nullopt, std::nullopt, out, err),
              c.status);
    // Nothing goes to the output stream on failure, not even an applying line for the failed
    // migration.
    EXPECT_EQ(out.str(), "");
    if (c.says) {
      EXPECT_EQ(err.str(), c.says);
    } else {
      EXPECT_THAT(err.str(), ::testing::StartsWith("Datu bāzes atjaunināšana neizdevās "
                                                   "(clients.0002_broken): "));
      EXPECT_THAT(err.str(), ::testing::HasSubstr("no_such_column"));
      EXPECT_THAT(err.str(),
                  ::testing::EndsWith("Nekas netika mainīts: dati ir tādi, kādi bija pirms šīs "
                                      "atjaunināšanas.\n"));
    }
    // A fresh connection reads what reached the file: id is still "1" with the update undone,
    // there is no filler table, and the history has one row, for 0001 only.
    Connection conn = Connection::open(db_path);
    EXPECT_EQ(conn.query_one("SELECT group_concat(id) FROM clients_client")->get_text(0), "1");
    EXPECT_FALSE(conn.query_one("SELECT 1 FROM sqlite_master WHERE name = 'clients_filler'"));
    EXPECT_EQ(conn.query_one("SELECT COUNT(*) FROM db_migrations")->get_int(0), 1);
  }
}

}  // namespace
}  // namespace tarvelo::db
