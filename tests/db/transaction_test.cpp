/*
 * Tests WriteTransaction and the write_transaction helper on a file database with one text table.
 * A WriteTransaction commits only when commit() is called and rolls back if it is destroyed first.
 * write_transaction runs a callable, commits when it returns and passes back its value, or rolls
 * back and rethrows if it throws. Opened inside another transaction, a transaction is a savepoint
 * whose work only becomes visible when the outer one commits. The last two tests open a second
 * connection to show a writer waiting for the write lock up to its busy_timeout_ms.
 */
#include "db/transaction.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <stdexcept>
#include <thread>

#include "test_dirs.h"

namespace tarvelo::db {
namespace {

class TransactionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    path = tarvelo::testing::fresh_test_dir("db") / "db.sqlite3";
    conn = Connection::open(path);
    conn.execute_script("CREATE TABLE t (v TEXT NOT NULL)");
  }
  // What another connection sees: only committed rows.
  std::int64_t committed_rows() {
    // A separate connection to the same file sees only committed rows.
    Connection other = Connection::open(path);
    return other.query_one("SELECT count(*) FROM t")->get_int(0);
  }
  std::filesystem::path path;
  Connection conn;
};

TEST_F(TransactionTest, CommitsWhenTheWorkReturnsAndRollsBackOnException) {
  // The callable may take the Connection, as here, or no arguments, as below.
  const int result = write_transaction(conn, [](Connection& c) {
    c.execute("INSERT INTO t VALUES (?)", "kept");
    return 42;
  });
  EXPECT_EQ(result, 42);
  EXPECT_EQ(committed_rows(), 1);

  EXPECT_THROW(write_transaction(conn,
                                 [&] {
                                   conn.execute("INSERT INTO t VALUES (?)", "lost");
                                   throw std::runtime_error("stop");
                                 }),
               std::runtime_error);
  EXPECT_FALSE(conn.in_transaction());
  EXPECT_EQ(committed_rows(), 1);

  {
    // Destroyed without commit, so the row is rolled back and the count stays at 1.
    WriteTransaction tx(conn);
    conn.execute("INSERT INTO t VALUES (?)", "never committed");
  }
  EXPECT_EQ(conn.query_one("SELECT count(*) FROM t")->get_int(0), 1);
}

TEST_F(TransactionTest, InnerTransactionIsASavepoint) {
  WriteTransaction outer(conn);
  conn.execute("INSERT INTO t VALUES ('outer')");
  {
    // The inner savepoint is destroyed without commit, undoing only its own row.
    WriteTransaction inner(conn);
    EXPECT_TRUE(inner.is_savepoint());
    conn.execute("INSERT INTO t VALUES ('inner rolled back')");
  }
  try {
    // The failed inner call rolls back only its own row, and the exception is caught, so the outer
    // transaction stays open.
    write_transaction(conn, [&] {
      conn.execute("INSERT INTO t VALUES ('inner failed')");
      throw std::runtime_error("inner failure");
    });
  } catch (const std::runtime_error&) {
  }
  write_transaction(conn, [&] { conn.execute("INSERT INTO t VALUES ('inner kept')"); });
  EXPECT_TRUE(conn.in_transaction());
  EXPECT_EQ(committed_rows(), 0);  // inner commits wait for the outer one
  outer.commit();

  const Rows rows = conn.query("SELECT v FROM t ORDER BY rowid");
  // Only 'outer' and 'inner kept' survive, in insertion order.
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].get_text(0), "outer");
  EXPECT_EQ(rows[1].get_text(0), "inner kept");
}

TEST_F(TransactionTest, OuterRollbackUndoesCommittedInnerWork) {
  {
    // The outer transaction leaves scope without commit and takes the inner committed insert with
    // it.
    WriteTransaction outer(conn);
    write_transaction(conn, [&] { conn.execute("INSERT INTO t VALUES ('inner')"); });
  }
  EXPECT_FALSE(conn.in_transaction());
  EXPECT_EQ(committed_rows(), 0);
}

TEST_F(TransactionTest, SecondWriterWaitsForTheLockInsteadOfFailingAtOnce) {
  ConnectionOptions options;
  options.busy_timeout_ms = 30000;
  // Held in a unique_ptr so it can be committed and destroyed at a chosen point while the writer
  // waits.
  auto holder = std::make_unique<WriteTransaction>(conn);
  conn.execute("INSERT INTO t VALUES ('first')");

  std::promise<void> started;
  auto writer = std::async(std::launch::async, [&] {
    Connection other = Connection::open(path, options);
    // The writer signals before it tries to write, so the sleep below overlaps its wait for the
    // lock.
    started.set_value();
    write_transaction(other, [&] { other.execute("INSERT INTO t VALUES ('second')"); });
  });
  started.get_future().wait();
  // 200 ms with the lock still held, well under the 30000 ms timeout, so the writer has to wait
  // rather than fail.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  holder->commit();
  holder.reset();
  EXPECT_NO_THROW(writer.get());
  EXPECT_EQ(committed_rows(), 2);
}

TEST_F(TransactionTest, BusyWriterGivesUpAfterItsTimeout) {
  WriteTransaction holder(conn);  // holds the write lock before writing anything
  // The first transaction on a connection is a real transaction, not a savepoint.
  EXPECT_FALSE(holder.is_savepoint());
  ConnectionOptions options;
  options.busy_timeout_ms = 300;
  Connection other = Connection::open(path, options);
  const auto start = std::chrono::steady_clock::now();
  try {
    // Opening the transaction is itself the attempt to take the lock, and it throws a busy
    // OperationalError after about 300 ms.
    WriteTransaction second(other);
    ADD_FAILURE() << "second writer got the lock";
  } catch (const OperationalError& e) {
    EXPECT_TRUE(e.is_busy());
  }
  // It waited rather than failing on the first attempt.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(250));
}

}  // namespace
}  // namespace tarvelo::db
