// BEGIN IMMEDIATE transactions and the savepoints that nest inside them.
#include "db/transaction.h"

namespace tarvelo::db {

namespace {

// One name serves every level: SQLite resolves ROLLBACK TO and RELEASE to the
// innermost savepoint of that name, which is always ours given scoped nesting.
constexpr const char* kSavepoint = "tarvelo_write";

}  // namespace

WriteTransaction::WriteTransaction(Connection& conn) : conn_(conn) {
  if (conn_.in_transaction()) {
    savepoint_ = true;
    conn_.execute_script(std::string("SAVEPOINT ") + kSavepoint);
  } else {
    conn_.execute_script("BEGIN IMMEDIATE");
  }
}

WriteTransaction::~WriteTransaction() {
  if (done_) return;
  try {
    rollback();
  } catch (...) {
    // A failed commit or an I/O error may already have ended the transaction.
  }
}

void WriteTransaction::commit() {
  if (done_) return;
  conn_.execute_script(savepoint_ ? std::string("RELEASE ") + kSavepoint : std::string("COMMIT"));
  done_ = true;
}

void WriteTransaction::rollback() {
  if (done_) return;
  done_ = true;
  if (savepoint_) {
    conn_.execute_script(std::string("ROLLBACK TO ") + kSavepoint + "; RELEASE " + kSavepoint);
  } else if (conn_.in_transaction()) {
    // SQLite rolls back by itself on some errors (disk full, out of memory).
    conn_.execute_script("ROLLBACK");
  }
}

}  // namespace tarvelo::db
