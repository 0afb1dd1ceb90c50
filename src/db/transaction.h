// Write transactions with nesting.
//
// The outermost WriteTransaction on a connection runs BEGIN IMMEDIATE, so the
// write lock is taken at the start (waiting up to the busy timeout) and the
// transaction never fails half-way for lack of it. A WriteTransaction opened while
// another is open on the same connection becomes a SAVEPOINT, so services can call
// each other: an inner rollback undoes only the inner work; an inner commit keeps
// it until the outer one commits or rolls back.
//
// Lifetime: scoped, neither copyable nor movable; the connection must outlive it,
// and transactions on one connection must end in reverse order of opening.
// The destructor rolls back whatever was not committed and never throws.
#pragma once

#include <type_traits>
#include <utility>

#include "db/connection.h"

namespace tarvelo::db {

class WriteTransaction {
 public:
  explicit WriteTransaction(Connection& conn);
  ~WriteTransaction();
  WriteTransaction(const WriteTransaction&) = delete;
  WriteTransaction& operator=(const WriteTransaction&) = delete;

  // Makes the work permanent (or, for a savepoint, part of the outer transaction).
  // Throws DatabaseError; the transaction then stays open and the destructor rolls back.
  void commit();
  // Undoes the work now; later commit/rollback calls do nothing.
  void rollback();

  bool is_savepoint() const noexcept { return savepoint_; }

 private:
  Connection& conn_;
  bool savepoint_ = false;
  bool done_ = false;
};

// Runs f (with the connection when it takes one) inside a WriteTransaction and
// commits when it returns; an exception rolls back and propagates.
template <class F>
auto write_transaction(Connection& conn, F&& f) {
  WriteTransaction tx(conn);
  if constexpr (std::is_invocable_v<F, Connection&>) {
    if constexpr (std::is_void_v<std::invoke_result_t<F, Connection&>>) {
      std::forward<F>(f)(conn);
      tx.commit();
    } else {
      auto result = std::forward<F>(f)(conn);
      tx.commit();
      return result;
    }
  } else {
    if constexpr (std::is_void_v<std::invoke_result_t<F>>) {
      std::forward<F>(f)();
      tx.commit();
    } else {
      auto result = std::forward<F>(f)();
      tx.commit();
      return result;
    }
  }
}

}  // namespace tarvelo::db
