/*
 * Checks how connection() hands out database connections: each thread gets its own Connection, the
 * same object on every call from that thread, opened at the path last given to
 * set_default_database_path. The fixture points that path into a fresh test directory before each
 * test and closes every connection afterwards, so no handle carries over into the next test. The
 * tests show four things: a path change reopens a held Connection in place, close_all_connections
 * also reaches other threads' connections, which reopen on their next use, no reopen happens
 * inside an open transaction, and an empty path throws.
 */
#include "db/database.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "db/transaction.h"
#include "test_dirs.h"

namespace tarvelo::db {
namespace {

class DatabaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    home = tarvelo::testing::fresh_test_dir("db");
    set_default_database_path(home / "db.sqlite3");
  }
  void TearDown() override { close_all_connections(); }
  std::filesystem::path home;
};

TEST_F(DatabaseTest, EachThreadHasItsOwnConnectionAndSeesCommittedData) {
  Connection& mine = connection();
  // The same address on a second call shows the connection is kept per thread, not made anew on
  // each call.
  EXPECT_EQ(&mine, &connection());
  mine.execute_script("CREATE TABLE t (v INTEGER)");
  // Committed here so the worker's separate connection can see the row; the worker reads a sum of
  // 1.
  write_transaction(mine, [&] { mine.execute("INSERT INTO t VALUES (?)", 1); });

  sqlite3* other_handle = nullptr;
  std::int64_t seen = -1;
  // Results are written into captured locals and read only after join, so no other synchronisation
  // is needed.
  std::thread worker([&] {
    Connection& theirs = connection();
    other_handle = theirs.handle();
    seen = theirs.query_one("SELECT sum(v) FROM t")->get_int(0);
    write_transaction(theirs, [&] { theirs.execute("INSERT INTO t VALUES (?)", 2); });
  });
  worker.join();

  EXPECT_NE(other_handle, nullptr);
  EXPECT_NE(other_handle, mine.handle());
  EXPECT_EQ(seen, 1);
  // 1 from this thread plus 2 committed by the worker gives 3, so both connections write the same
  // file.
  EXPECT_EQ(mine.query_one("SELECT sum(v) FROM t")->get_int(0), 3);
}

TEST_F(DatabaseTest, ConnectionsFollowANewPathAndHeldReferencesStayUsable) {
  Connection& conn = connection();
  conn.execute_script("CREATE TABLE first_db (v INTEGER)");

  // The held reference conn is now open on second.sqlite3, so the table made in the first file is
  // no longer visible through it.
  set_default_database_path(home / "second.sqlite3");
  Connection& again = connection();
  EXPECT_EQ(&again, &conn);
  EXPECT_EQ(conn.path(), home / "second.sqlite3");
  EXPECT_TRUE(conn.query("SELECT name FROM sqlite_master WHERE name = 'first_db'").empty());
  EXPECT_EQ(default_database_path(), home / "second.sqlite3");
}

TEST_F(DatabaseTest, CloseAllReopensOtherThreadsOnTheirNextUse) {
  // A TEMP table lives only as long as the connection that made it.
  const char* kMarkerCount = "SELECT count(*) FROM temp.sqlite_master WHERE name = 'marker'";
  std::mutex m;
  std::condition_variable cv;
  int step = 0;
  std::int64_t before = -1;
  std::int64_t after = -1;
  std::thread worker([&] {
    connection().execute_script("CREATE TEMP TABLE marker (x)");
    before = connection().query_one(kMarkerCount)->get_int(0);
    // Handshake: the worker reports step 1 and then blocks until the main thread has closed all
    // connections and set step 2.
    std::unique_lock lock(m);
    step = 1;
    cv.notify_all();
    cv.wait(lock, [&] { return step == 2; });
    after = connection().query_one(kMarkerCount)->get_int(0);
  });
  {
    std::unique_lock lock(m);
    cv.wait(lock, [&] { return step == 1; });
    Connection& mine = connection();
    // Closing from the main thread also closes the worker's connection; its next connection() call
    // opens a fresh one without the marker, so after is 0.
    close_all_connections();
    EXPECT_FALSE(mine.is_open());
    step = 2;
    cv.notify_all();
  }
  worker.join();
  EXPECT_EQ(before, 1);
  EXPECT_EQ(after, 0);
  // This thread also gets a working connection again on its next call.
  EXPECT_NO_THROW(connection().query("SELECT 1"));
}

TEST_F(DatabaseTest, NoReopenWhileATransactionIsOpen) {
  Connection& conn = connection();
  conn.execute_script("CREATE TABLE t (v INTEGER)");
  WriteTransaction tx(conn);
  conn.execute("INSERT INTO t VALUES (1)");
  set_default_database_path(home / "other.sqlite3");
  // The path change is held back while tx is open, and the switch happens on the first
  // connection() call after commit.
  EXPECT_EQ(connection().path(), home / "db.sqlite3");
  tx.commit();
  EXPECT_EQ(connection().path(), home / "other.sqlite3");
}

TEST_F(DatabaseTest, WithoutADefaultPathConnectionThrows) {
  // An empty path leaves connection() nothing to open, so it throws DatabaseError.
  set_default_database_path({});
  EXPECT_THROW(connection(), DatabaseError);
}

}  // namespace
}  // namespace tarvelo::db
