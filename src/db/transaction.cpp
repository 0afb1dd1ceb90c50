// BEGIN IMMEDIATE transactions and the savepoints that nest inside them.
#include "db/transaction.h"

namespace tarvelo::db {

namespace {

// One name serves every level: SQLite resolves ROLLBACK TO and RELEASE to the
// innermost savepoint of that name, which is always ours given scoped nesting.
constexpr const char* kSavepoint = "tarvelo_write";
// Kept prepared (execute), not parsed again on every nested service call.
constexpr const char* kOpenSavepoint = "SAVEPOINT tarvelo_write";
constexpr const char* kReleaseSavepoint = "RELEASE tarvelo_write";

}  // namespace

WriteTransaction::WriteTransaction(Connection& conn) : conn_(conn) {
  if (conn_.in_transaction()) {
    savepoint_ = true;
    conn_.execute(kOpenSavepoint);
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
  if (savepoint_)
    conn_.execute(kReleaseSavepoint);
  else
    conn_.execute_script("COMMIT");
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
