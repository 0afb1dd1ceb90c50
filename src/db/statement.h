// A prepared SQLite statement: bind parameters, step through rows, read columns.
//
// Values only ever reach SQL as bound parameters. Parameter indexes are 1-based
// (SQLite's numbering, `?` placeholders in order); column indexes are 0-based.
// Texts are copied by SQLite when bound, so the caller's buffer need not outlive
// the call. Decimals are bound as INTEGER minor units: the caller picks the scale
// and passes support::Decimal::to_minor(scale).
//
// Ownership: a Statement owns its sqlite3_stmt and is move-only. It must not
// outlive the Connection that prepared it, and like that connection it is used
// by one thread at a time. A statement from Connection::prepare_cached goes
// back to its connection's cache when destroyed (reset, bindings cleared)
// instead of being finalized. Errors throw DatabaseError (or a subclass).
#pragma once

#include <concepts>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/row.h"

struct sqlite3_stmt;

namespace tarvelo::db {

class StatementCache;

class Statement {
 public:
  // Takes ownership of a statement prepared on an open connection.
  explicit Statement(sqlite3_stmt* stmt) noexcept : stmt_(stmt) {}
  // The same, handed back to `cache` instead of finalized when destroyed.
  Statement(sqlite3_stmt* stmt, std::shared_ptr<StatementCache> cache) noexcept
      : stmt_(stmt), cache_(std::move(cache)) {}
  ~Statement();
  Statement(Statement&& other) noexcept;
  Statement& operator=(Statement&& other) noexcept;
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  // Binding. Integral types (bool as 0/1) bind as INTEGER, floating types as REAL,
  // texts as TEXT, nullptr and an empty optional as NULL. A null const char* is NULL.
  template <std::integral T>
  void bind(int idx, T value) {
    bind_int64(idx, static_cast<std::int64_t>(value));
  }
  template <std::floating_point T>
  void bind(int idx, T value) {
    bind_double(idx, static_cast<double>(value));
  }
  void bind(int idx, std::string_view value);
  void bind(int idx, const std::string& value) { bind(idx, std::string_view(value)); }
  void bind(int idx, const char* value);
  void bind(int idx, std::nullptr_t);
  template <class T>
  void bind(int idx, const std::optional<T>& value) {
    if (value) {
      bind(idx, *value);
    } else {
      bind(idx, nullptr);
    }
  }

  // Binds args to parameters 1..n in order.
  template <class... A>
  void bind_all(A&&... args) {
    int idx = 0;
    (bind(++idx, std::forward<A>(args)), ...);
  }
  // Binds `values` (a value of any stored type, or null) to parameters 1..n.
  void bind_values(const std::vector<Value>& values);
  void clear_bindings();

  // Runs to the next row: true while a row is available, false when done.
  bool step();
  // Makes the statement ready to run again; bindings are kept.
  void reset();

  int column_count() const;
  std::string column_name(int i) const;
  bool is_null(int i) const;
  std::int64_t get_int(int i) const;
  double get_double(int i) const;
  std::string get_text(int i) const;
  bool get_bool(int i) const { return get_int(i) != 0; }
  std::optional<std::int64_t> get_optional_int(int i) const;
  std::optional<double> get_optional_double(int i) const;
  std::optional<std::string> get_optional_text(int i) const;

  // The result column names, shared by the rows copied from this statement.
  std::shared_ptr<const std::vector<std::string>> column_names() const;
  // Copies the current row; `names` are the column names shared by all rows.
  Row current_row(std::shared_ptr<const std::vector<std::string>> names) const;
  // Steps to the end and returns every remaining row.
  Rows fetch_all();

  sqlite3_stmt* handle() const noexcept { return stmt_; }

 private:
  friend class Connection;  // hands fresh statements to its cache

  void bind_int64(int idx, std::int64_t value);
  void bind_double(int idx, double value);
  void check_column(int i) const;
  void release() noexcept;

  sqlite3_stmt* stmt_ = nullptr;
  std::shared_ptr<StatementCache> cache_;
};

}  // namespace tarvelo::db
