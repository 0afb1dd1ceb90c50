// Records the SQL text of every statement one connection runs while a
// StatementTrace is alive, so a test can say how often a flow reads or
// writes a table ("the save inserts the row once and never updates it").
//
// Built on SQLite's statement trace hook, which a connection has one of:
// two traces on one connection at once are refused (std::logic_error).
// A trigger a statement fires is recorded as SQLite reports it, as comments
// ("-- TRIGGER <name>", then "-- <each statement of it>"), so a statement
// of the caller's counts once and a trigger's never as one of them.
// Threads: the connection's thread only. Lifetime: scoped, neither copyable
// nor movable; the connection must outlive it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "db/connection.h"

namespace tarvelo::db {

class StatementTrace {
 public:
  explicit StatementTrace(Connection& conn);
  ~StatementTrace();
  StatementTrace(const StatementTrace&) = delete;
  StatementTrace& operator=(const StatementTrace&) = delete;

  // The texts in the order run, as prepared (parameters unexpanded).
  const std::vector<std::string>& statements() const noexcept { return statements_; }
  // How many recorded texts `pattern` (an ECMAScript regular expression,
  // case-insensitive) finds a match in; throws std::regex_error for a bad one.
  std::size_t count_matching(const std::string& pattern) const;

 private:
  static int on_trace(unsigned type, void* self, void* statement, void* text);

  Connection& conn_;
  std::vector<std::string> statements_;
};

}  // namespace tarvelo::db
