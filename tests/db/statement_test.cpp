/*
 * Tests binding and reading values through Connection::execute, query and query_one and through
 * prepared Statement objects. Each test uses table x, made fresh, with integer id, text, integer
 * and real columns. The tests check that bound text is stored as a value and never parsed as SQL.
 * They check that each bind overload gives the expected stored value or NULL, and that row getters
 * by name or index throw std::out_of_range for unknown columns. They also check that prepare takes
 * exactly one statement.
 */
#include "db/statement.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include "db/connection.h"
#include "test_dirs.h"

namespace tarvelo::db {
namespace {

class StatementTest : public ::testing::Test {
 protected:
  void SetUp() override {
    conn = Connection::open(tarvelo::testing::fresh_test_dir("db") / "db.sqlite3");
    conn.execute_script("CREATE TABLE x (id INTEGER PRIMARY KEY, t TEXT, n INTEGER, d REAL)");
  }
  Connection conn;
};

TEST_F(StatementTest, BoundTextArrivesUnchangedAndIsNeverRunAsSql) {
  // The cases cover quotes, non-ASCII letters, LIKE wildcards, parameter markers and empty text.
  const std::string cases[] = {
      "'); DROP TABLE x; --",
      "\"double\" and 'single' quotes",
      "Rīga, Ērgļi, Ņ ž š",
      "50% _ \\ ? ?1 :name $x",
      "",
  };
  for (const std::string& text : cases) {
    conn.execute("INSERT INTO x (t) VALUES (?)", text);
    // last_insert_rowid picks out the row just inserted, so each case is read back on its own.
    const auto row =
        conn.query_one("SELECT t, t IS NULL FROM x WHERE id = ?", conn.last_insert_rowid());
    ASSERT_TRUE(row);
    EXPECT_EQ(row->get_text(0), text);
    EXPECT_EQ(row->get_int(1), 0) << "empty text must not become NULL";
  }
  // The table the injection text names is still there, with every row.
  EXPECT_EQ(conn.query_one("SELECT count(*) FROM x")->get_int(0), 5);
  // A text matched as a parameter compares as a value, not as SQL.
  EXPECT_TRUE(conn.query("SELECT id FROM x WHERE t = ?", "' OR '1'='1").empty());
}

TEST_F(StatementTest, ValuesRoundTripThroughEveryBindOverload) {
  const std::int64_t big = std::numeric_limits<std::int64_t>::max();
  // An empty optional binds NULL.
  const std::optional<std::int64_t> none;
  const std::optional<std::string> some_text = "a";
  conn.execute("INSERT INTO x (t, n, d) VALUES (?, ?, ?)", some_text, big, 2.5);
  // nullptr and the empty optional store NULL; true is stored in the REAL column d and reads back
  // as 1.
  conn.execute("INSERT INTO x (t, n, d) VALUES (?, ?, ?)", nullptr, none, true);
  // A null const char* binds NULL, and the unsigned 1u is stored as a number.
  conn.execute("INSERT INTO x (t, n, d) VALUES (?, ?, ?)", static_cast<const char*>(nullptr), -7,
               1u);

  const Rows rows = conn.query("SELECT t, n, d FROM x ORDER BY id");
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].get_text("t"), "a");
  // The largest int64 comes back exactly, with no loss through floating point.
  EXPECT_EQ(rows[0].get_int("n"), big);
  EXPECT_DOUBLE_EQ(rows[0].get_double("d"), 2.5);

  EXPECT_TRUE(rows[1].is_null("t"));
  EXPECT_EQ(rows[1].get_optional_text("t"), std::nullopt);
  EXPECT_EQ(rows[1].get_optional_int("n"), std::nullopt);
  EXPECT_EQ(rows[1].get_int("d"), 1);  // bool binds as 1

  EXPECT_TRUE(rows[2].is_null(0));
  EXPECT_EQ(rows[2].get_optional_int(1), -7);
  EXPECT_EQ(rows[2].column_name(2), "d");
  // An unknown name, or index 3 in a three-column row, throws rather than reading past the row.
  EXPECT_THROW(rows[2].get_int("missing"), std::out_of_range);
  EXPECT_THROW(rows[2].get_int(3), std::out_of_range);
}

TEST_F(StatementTest, PreparedStatementStepsAndRunsAgainAfterReset) {
  Statement insert = conn.prepare("INSERT INTO x (n) VALUES (?)");
  for (int i = 1; i <= 3; ++i) {
    // One prepared statement is reused: bind, step until it returns false (no row), then reset
    // before the next bind. The values 1, 2 and 3 sum to 6 below.
    insert.bind(1, i);
    EXPECT_FALSE(insert.step());
    insert.reset();
  }
  Statement select = conn.prepare("SELECT n, t FROM x ORDER BY n");
  ASSERT_EQ(select.column_count(), 2);
  EXPECT_EQ(select.column_name(0), "n");
  std::int64_t sum = 0;
  while (select.step()) {
    sum += select.get_int(0);
    EXPECT_TRUE(select.is_null(1));
    EXPECT_EQ(select.get_optional_text(1), std::nullopt);
  }
  EXPECT_EQ(sum, 6);
}

TEST_F(StatementTest, PrepareRefusesMoreThanOneStatement) {
  // Text after the first semicolon is refused; whitespace alone after it is allowed, and blank
  // text is refused.
  EXPECT_THROW(conn.prepare("SELECT 1; DROP TABLE x"), DatabaseError);
  EXPECT_NO_THROW(conn.prepare("SELECT 1; \n"));
  EXPECT_THROW(conn.prepare("   "), DatabaseError);
  // Table x still exists, so the DROP in the refused text never ran.
  EXPECT_EQ(conn.query_one("SELECT count(*) FROM sqlite_master WHERE name = 'x'")->get_int(0), 1);
}

}  // namespace
}  // namespace tarvelo::db
