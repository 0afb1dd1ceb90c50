#include "db/statement_trace.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "test_dirs.h"

namespace tarvelo::db {
namespace {

TEST(StatementTraceTest, RecordsWhatRunsWhileAliveAndNothingAfter) {
  Connection conn = Connection::open(tarvelo::testing::fresh_test_dir("db") / "db.sqlite3");
  conn.execute_script(
      "CREATE TABLE t (v TEXT NOT NULL); CREATE TABLE tt (v TEXT);"
      "CREATE TRIGGER copy AFTER INSERT ON t BEGIN INSERT INTO tt VALUES (NEW.v); END");
  {
    StatementTrace trace(conn);
    conn.execute("INSERT INTO t VALUES (?)", "a");
    conn.execute("INSERT INTO tt VALUES (?)", "b");
    conn.query("SELECT v FROM t WHERE v = ?", "a");
    conn.query("SELECT v FROM t WHERE v = ?", "b");  // the kept statement counts again
    EXPECT_THROW(StatementTrace second(conn), std::logic_error);
    // The trigger the first insert fires and its statement come as comments,
    // so the insert counts once and the trigger's insert not as one of tt's.
    EXPECT_EQ(
        trace.statements(),
        (std::vector<std::string>{"INSERT INTO t VALUES (?)", "-- TRIGGER copy",
                                  "-- INSERT INTO tt VALUES (NEW.v)", "INSERT INTO tt VALUES (?)",
                                  "SELECT v FROM t WHERE v = ?", "SELECT v FROM t WHERE v = ?"}));
    EXPECT_EQ(trace.count_matching(R"(^insert into t\b)"), 1u);
    EXPECT_EQ(trace.count_matching(R"(^insert into tt\b)"), 1u);
    EXPECT_EQ(trace.count_matching("^SELECT"), 2u);
    EXPECT_EQ(trace.count_matching(R"(\bFROM t\b)"), 2u);
  }
  // A new trace starts empty, and the ended one left no hook behind.
  StatementTrace again(conn);
  conn.query("SELECT count(*) FROM t");
  EXPECT_EQ(again.statements().size(), 1u);
}

}  // namespace
}  // namespace tarvelo::db
