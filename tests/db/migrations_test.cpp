/*
 * Tests the migration registry and MigrationRunner on one file database per test. The registry
 * keeps migrations in the order they were added, even across apps. The runner compares that order
 * with the history recorded in the database to give applied and pending lists. migrate runs
 * pending migrations in registry order up to an optional app and name target, and calls an
 * optional callback for each migration applied. Each migration runs in its own transaction. A
 * failure undoes only that migration, stops the run and comes back as a MigrationError that names
 * it. Unknown targets are refused before anything runs.
 */
#include "db/migrations.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_dirs.h"

namespace tarvelo::db {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Turns migrations into "app.name" labels so the lists can be compared with ElementsAre.
std::vector<std::string> labels(const std::vector<const Migration*>& migrations) {
  std::vector<std::string> out;
  for (const Migration* m : migrations) out.push_back(m->label());
  return out;
}

class MigrationsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    conn = Connection::open(tarvelo::testing::fresh_test_dir("db") / "db.sqlite3");
    // Two apps interleaved, as modules add them at start-up.
    registry.add("clients", "0001_initial", "CREATE TABLE clients_client (id INTEGER PRIMARY KEY)");
    registry.add("invoices", "0001_initial",
                 "CREATE TABLE invoices_invoice (id INTEGER PRIMARY KEY,"
                 " client_id INTEGER REFERENCES clients_client(id))");
    registry.add("clients", "0002_name", "ALTER TABLE clients_client ADD COLUMN name TEXT");
    registry.add("invoices", "0002_number", "ALTER TABLE invoices_invoice ADD COLUMN number TEXT");
  }
  bool has_table(const std::string& name) {
    return !conn.query("SELECT 1 FROM sqlite_master WHERE name = ?", name).empty();
  }
  // Reads the history through a new runner, so it reflects only what is recorded in the database
  // and nothing held by the runner under test.
  std::vector<std::string> history() {
    std::vector<std::string> out;
    for (const AppliedMigration& m : MigrationRunner(conn, registry).applied()) {
      out.push_back(m.app + "." + m.name);
    }
    return out;
  }
  Connection conn;
  MigrationRegistry registry;
};

TEST_F(MigrationsTest, AppliesAllInRegistryOrderOnceAndRecordsThem) {
  MigrationRunner runner(conn, registry);
  // All four registered migrations are pending on the empty database.
  EXPECT_EQ(runner.pending().size(), 4u);
  std::vector<std::string> reported;
  const auto applied = runner.migrate(std::nullopt, std::nullopt,
                                      [&](const Migration& m) { reported.push_back(m.label()); });
  EXPECT_THAT(labels(applied), ElementsAre("clients.0001_initial", "invoices.0001_initial",
                                           "clients.0002_name", "invoices.0002_number"));
  EXPECT_EQ(reported, labels(applied));
  EXPECT_EQ(history(), labels(applied));
  EXPECT_TRUE(runner.pending().empty());
  EXPECT_THAT(runner.applied().front().applied_at,
              ::testing::MatchesRegex("[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9:.]+"));

  // A second runner on the same database finds nothing to do, and the history stays at four rows.
  EXPECT_TRUE(MigrationRunner(conn, registry).migrate().empty());
  EXPECT_EQ(history().size(), 4u);
}

TEST_F(MigrationsTest, StopsAtANamedMigrationAfterWhatComesBeforeIt) {
  MigrationRunner runner(conn, registry);
  EXPECT_THAT(labels(runner.migrate("clients", "0001_initial")),
              ElementsAre("clients.0001_initial"));
  // A target brings in everything registered before it: 0002_name pulls in invoices.0001_initial,
  // which was added ahead of it.
  EXPECT_THAT(labels(runner.migrate("clients", "0002_name")),
              ElementsAre("invoices.0001_initial", "clients.0002_name"));
  EXPECT_THAT(labels(runner.pending()), ElementsAre("invoices.0002_number"));
  // An app alone runs up to that app's last migration.
  EXPECT_THAT(labels(runner.migrate("invoices")), ElementsAre("invoices.0002_number"));
  // A target that is already applied returns an empty list rather than an error.
  EXPECT_TRUE(runner.migrate("clients", "0001_initial").empty());
}

TEST_F(MigrationsTest, UnknownTargetsAreRefusedBeforeAnythingRuns) {
  MigrationRunner runner(conn, registry);
  // The last case gives a name without an app, which is also refused.
  const std::pair<std::optional<std::string>, std::optional<std::string>> cases[] = {
      {"nosuchapp", std::nullopt},
      {"clients", "0009_missing"},
      {"invoices", "0002_name"},  // a name of another app
      {std::nullopt, "0001_initial"},
  };
  for (const auto& [app, name] : cases) {
    try {
      runner.migrate(app, name);
      ADD_FAILURE() << "accepted " << app.value_or("-") << "." << name.value_or("-");
    } catch (const MigrationError& e) {
      EXPECT_THAT(e.what(), HasSubstr("Unknown migration"));
    }
  }
  // No history and no table means the target was checked before any migration ran.
  EXPECT_TRUE(history().empty());
  EXPECT_FALSE(has_table("clients_client"));
}

TEST_F(MigrationsTest, FailingMigrationRollsBackOnlyItselfAndIsNamed) {
  // The CREATE succeeds before the INSERT fails, so the test checks that a half-run migration is
  // undone.
  registry.add("clients", "0003_broken",
               "CREATE TABLE clients_half (id INTEGER PRIMARY KEY);"
               "INSERT INTO no_such_table VALUES (1);");
  registry.add("clients", "0004_after", "CREATE TABLE clients_after (id INTEGER)");
  MigrationRunner runner(conn, registry);
  std::vector<std::string> reported;
  try {
    runner.migrate(std::nullopt, std::nullopt,
                   [&](const Migration& m) { reported.push_back(m.label()); });
    FAIL() << "the broken migration was accepted";
  } catch (const MigrationError& e) {
    EXPECT_THAT(e.what(), HasSubstr("clients.0003_broken"));
    EXPECT_THAT(e.what(), HasSubstr("no_such_table"));
  }
  // Four migrations were applied and reported; the broken one was not reported and 0004_after was
  // never tried.
  EXPECT_EQ(reported.size(), 4u);
  EXPECT_EQ(history().size(), 4u);
  EXPECT_FALSE(has_table("clients_half"));
  EXPECT_FALSE(has_table("clients_after"));
  EXPECT_THAT(labels(runner.pending()), ElementsAre("clients.0003_broken", "clients.0004_after"));
}

TEST_F(MigrationsTest, CodeStepRunsInTheSameTransactionAndItsErrorRollsBack) {
  MigrationRunner(conn, registry).migrate();
  conn.execute("INSERT INTO clients_client (id, name) VALUES (1, 'a'), (2, '')");
  // Fields in order: app, name, empty SQL and a code step. The update sets both rows to 'changed',
  // so the count of empty names is 0 and the step throws after it has written.
  Migration check{"clients", "0003_check", "", [](Connection& c) {
                    c.execute_script("UPDATE clients_client SET name = 'changed'");
                    const auto empty =
                        c.query_one("SELECT count(*) FROM clients_client WHERE name = ''");
                    if (empty->get_int(0) == 0) {
                      throw std::runtime_error("Cannot enforce names: found empty rows.");
                    }
                  }};
  registry.add(check);
  try {
    MigrationRunner(conn, registry).migrate();
    FAIL() << "the data check did not stop the migration";
  } catch (const MigrationError& e) {
    EXPECT_THAT(e.what(), HasSubstr("Cannot enforce names: found empty rows."));
  }
  // No row reads 'changed', so the update was rolled back with the failed step.
  EXPECT_EQ(
      conn.query_one("SELECT count(*) FROM clients_client WHERE name = 'changed'")->get_int(0), 0);
  EXPECT_EQ(history().size(), 4u);
}

TEST_F(MigrationsTest, TableRebuildKeepsReferencingRowsButBrokenReferencesFail) {
  MigrationRunner(conn, registry).migrate();
  conn.execute("INSERT INTO clients_client (id, name) VALUES (1, 'a')");
  // Invoice 10 references client 1, the row the rebuild must carry over.
  conn.execute("INSERT INTO invoices_invoice (id, client_id) VALUES (10, 1)");
  // The usual rebuild: new table, copy, drop the old one, rename. With foreign
  // keys enforced the drop would fail (or cascade) because invoices reference it.
  registry.add("clients", "0003_rebuild",
               "CREATE TABLE clients_client_new (id INTEGER PRIMARY KEY, name TEXT NOT NULL);"
               "INSERT INTO clients_client_new SELECT id, coalesce(name, '') FROM clients_client;"
               "DROP TABLE clients_client;"
               "ALTER TABLE clients_client_new RENAME TO clients_client;");
  // client_id 99 has no client, so this insert leaves a broken reference.
  registry.add("invoices", "0003_dangling", "INSERT INTO invoices_invoice (client_id) VALUES (99)");
  MigrationRunner runner(conn, registry);
  // The rebuild is applied; only the dangling insert fails, so it alone stays pending.
  EXPECT_THROW(runner.migrate(), MigrationError);
  EXPECT_THAT(labels(runner.pending()), ElementsAre("invoices.0003_dangling"));
  // The single invoice survived the rebuild, and the dangling row was rolled back.
  EXPECT_EQ(conn.query_one("SELECT count(*) FROM invoices_invoice")->get_int(0), 1);
  // Enforcement is back on afterwards.
  EXPECT_EQ(conn.query_one("PRAGMA foreign_keys")->get_int(0), 1);
  EXPECT_THROW(conn.execute("INSERT INTO invoices_invoice (client_id) VALUES (99)"),
               IntegrityError);
}

// Duplicates are keyed on app and name together: the same name under another app is accepted,
// leaving two entries.
TEST(MigrationRegistryTest, RefusesTheSameMigrationTwice) {
  MigrationRegistry registry;
  registry.add("clients", "0001_initial", "SELECT 1");
  EXPECT_THROW(registry.add("clients", "0001_initial", "SELECT 2"), MigrationError);
  EXPECT_NO_THROW(registry.add("invoices", "0001_initial", "SELECT 1"));
  EXPECT_EQ(registry.all().size(), 2u);
}

}  // namespace
}  // namespace tarvelo::db
