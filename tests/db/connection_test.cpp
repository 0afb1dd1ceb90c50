/*
 * Exercises Connection over SQLite: how constraint errors are classified, change counts and row
 * ids, file permissions, opening without create, use after move or close, and reuse of prepared
 * statements. The fixture makes a parent table with a UNIQUE code, a child table with a foreign
 * key and a CHECK on qty, and one parent row with code 'A'. The last test drives StatementCache
 * directly, with raw statements prepared on the same connection.
 */
#include "db/connection.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "db/statement_cache.h"

#include "test_dirs.h"

namespace tarvelo::db {
namespace {

class ConnectionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    home = tarvelo::testing::fresh_test_dir("db");
    conn = Connection::open(home / "db.sqlite3");
    conn.execute_script(
        "CREATE TABLE parent (id INTEGER PRIMARY KEY, code TEXT NOT NULL UNIQUE);"
        "CREATE TABLE child (id INTEGER PRIMARY KEY,"
        "  parent_id INTEGER NOT NULL REFERENCES parent(id), qty INTEGER CHECK (qty > 0));"
        "INSERT INTO parent (id, code) VALUES (1, 'A');");
  }
  std::filesystem::path home;
  Connection conn;
};

// A duplicate code and a duplicate primary key both count as unique violations. A NULL code and
// qty = 0 are constraints of neither kind, and parent 99 is only a foreign key violation, so
// foreign keys are expected to be enforced.
TEST_F(ConnectionTest, ConstraintFailuresAreIntegrityErrorsThatTellUniqueApart) {
  struct Case {
    const char* sql;
    bool unique;
    bool foreign_key;
  };
  const Case cases[] = {
      {"INSERT INTO parent (code) VALUES ('A')", true, false},
      {"INSERT INTO parent (id, code) VALUES (1, 'B')", true, false},
      {"INSERT INTO parent (code) VALUES (NULL)", false, false},
      {"INSERT INTO child (parent_id, qty) VALUES (99, 1)", false, true},
      {"INSERT INTO child (parent_id, qty) VALUES (1, 0)", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql);
    try {
      conn.execute(c.sql);
      ADD_FAILURE() << "no error";
    } catch (const IntegrityError& e) {
      EXPECT_TRUE(e.is_constraint());
      EXPECT_EQ(e.is_unique_violation(), c.unique);
      EXPECT_EQ(e.is_foreign_key_violation(), c.foreign_key);
      EXPECT_FALSE(e.is_busy());
    }
  }
  // The same classification for trusted scripts.
  EXPECT_THROW(conn.execute_script("INSERT INTO parent (code) VALUES ('A')"), IntegrityError);
}

// The second parent gets row id 2; the update touches both rows, and a delete that matches nothing
// returns 0.
TEST_F(ConnectionTest, ExecuteReportsChangesAndLastRowid) {
  EXPECT_EQ(conn.execute("INSERT INTO parent (code) VALUES (?)", "B"), 1);
  EXPECT_EQ(conn.last_insert_rowid(), 2);
  EXPECT_EQ(conn.execute("UPDATE parent SET code = code || ?", "x"), 2);
  EXPECT_EQ(conn.execute("DELETE FROM parent WHERE code = ?", "nothing"), 0);
}

// Switching to WAL creates the -wal and -shm files, and all three must have exactly owner read and
// write permission.
TEST_F(ConnectionTest, ANewDatabaseAndItsWalAreOwnerOnly) {
  conn.execute_script("PRAGMA journal_mode=WAL; INSERT INTO parent (code) VALUES ('W');");
  namespace fs = std::filesystem;
  for (const char* name : {"db.sqlite3", "db.sqlite3-wal", "db.sqlite3-shm"}) {
    ASSERT_TRUE(fs::exists(home / name)) << name;
    EXPECT_EQ(fs::status(home / name).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write)
        << name;
  }
}

// With create off, a missing file throws OperationalError and no file is left behind.
TEST_F(ConnectionTest, OpeningAMissingFileWithoutCreateFails) {
  ConnectionOptions options;
  options.create = false;
  EXPECT_THROW(Connection::open(home / "missing.sqlite3", options), OperationalError);
  EXPECT_FALSE(std::filesystem::exists(home / "missing.sqlite3"));
}

// After the move, the statement works on the new owner; the moved-from object and a closed
// connection both throw DatabaseError.
TEST_F(ConnectionTest, ClosedOrMovedFromConnectionThrowsInsteadOfCrashing) {
  Connection moved = std::move(conn);
  EXPECT_EQ(moved.query_one("SELECT code FROM parent")->get_text(0), "A");
  EXPECT_THROW(conn.execute("SELECT 1"), DatabaseError);  // NOLINT(bugprone-use-after-move)
  moved.close();
  EXPECT_FALSE(moved.is_open());
  EXPECT_THROW(moved.query("SELECT 1"), DatabaseError);
}

// A cached statement goes back to the cache when its Statement is destroyed, even in the middle of
// its rows. The same text with a trailing ";" gets that handle back, reset to its first row and
// with its bindings cleared.
TEST_F(ConnectionTest, KeptStatementsComeBackResetClearedAndWithoutLocks) {
  conn.execute_script("CREATE TABLE t (n INTEGER); INSERT INTO t VALUES (1), (2), (3);");
  sqlite3_stmt* first = nullptr;
  {
    Statement stmt = conn.prepare_cached("SELECT n, ? FROM t ORDER BY n");
    stmt.bind(1, "bound");
    ASSERT_TRUE(stmt.step());  // left in the middle of its rows
    first = stmt.handle();
  }
  Statement again = conn.prepare_cached("SELECT n, ? FROM t ORDER BY n;");
  EXPECT_EQ(again.handle(), first);
  ASSERT_TRUE(again.step());
  EXPECT_EQ(again.get_int(0), 1);  // from the first row again
  EXPECT_TRUE(again.is_null(1));   // the earlier binding is gone
  // The same text while it is in use gets a statement of its own.
  EXPECT_NE(conn.prepare_cached("SELECT n, ? FROM t ORDER BY n").handle(), first);
  // Releases the statement so that it is idle in the cache.
  again = Statement(nullptr);

  // An idle statement holds no lock: the table can go, and the same text
  // then fails as SQL about a missing table, not a stale statement.
  EXPECT_EQ(conn.query_one("SELECT n FROM t")->get_int(0), 1);
  conn.execute_script("DROP TABLE t;");
  EXPECT_THROW(conn.query_one("SELECT n FROM t"), DatabaseError);

  // A statement still in use when its connection closes is finalized safely.
  Statement outliving = conn.prepare_cached("SELECT code FROM parent");
  // The connection is closed while outliving still holds a statement, and its handle stays
  // non-null.
  conn.close();
  EXPECT_NE(outliving.handle(), nullptr);
}

// The cache holds at most two idle statements and drops the least recently returned one first.
// Texts match after normalization, so "SELECT 1 ;" finds "SELECT 1". After "SELECT 3" comes in,
// "SELECT 2" is the one evicted. Once the cache is closed, it keeps nothing and finalizes anything
// handed back.
TEST_F(ConnectionTest, StatementCacheKeepsTheMostRecentlyUsedTexts) {
  StatementCache cache(2);
  auto prepared = [&](const char* sql) {
    sqlite3_stmt* stmt = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(conn.handle(), sql, -1, &stmt, nullptr), SQLITE_OK);
    return stmt;
  };
  cache.give_back(prepared("SELECT 1"));
  cache.give_back(prepared("SELECT 2"));
  cache.give_back(prepared("SELECT 2"));  // a second one of a kept text goes
  EXPECT_EQ(cache.idle_count(), 2U);
  sqlite3_stmt* one = cache.take("SELECT 1 ;");
  ASSERT_NE(one, nullptr);
  cache.give_back(one);  // now more recent than "SELECT 2"
  cache.give_back(prepared("SELECT 3"));
  EXPECT_EQ(cache.idle_count(), 2U);
  EXPECT_EQ(cache.take("SELECT 2"), nullptr);
  sqlite3_stmt* three = cache.take("SELECT 3");
  ASSERT_NE(three, nullptr);
  cache.close();
  EXPECT_EQ(cache.idle_count(), 0U);
  EXPECT_EQ(cache.take("SELECT 1"), nullptr);
  cache.give_back(three);  // finalized, not kept
  EXPECT_EQ(cache.idle_count(), 0U);
}

}  // namespace
}  // namespace tarvelo::db
