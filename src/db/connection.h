// One SQLite connection (RAII over sqlite3*).
//
// Every connection has extended result codes on, foreign keys on (unless the
// options say otherwise) and a busy timeout, so a second writer waits for the
// lock instead of failing at once. Every connection also offers the SQL
// function casefold(text), the full Unicode case folding of support/text.h.
// Values only reach SQL as bound parameters through prepare/query/execute;
// execute_script is for trusted SQL (migrations).
//
// Statements: query, query_one and execute keep their statements prepared
// between calls (prepare_cached), keyed by the SQL text; a kept statement is
// reset and cleared of its bindings when handed back, holds no lock while
// idle, and is finalized when the connection closes (the least recently used
// are finalized beyond 128 texts).
//
// Threads: a Connection is used by one thread at a time (one connection per
// thread, see db/database.h). Ownership: move-only; closing happens in the
// destructor. Statements prepared on it must be destroyed before it.
// Errors throw DatabaseError (IntegrityError, OperationalError).
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>

#include "db/error.h"
#include "db/row.h"
#include "db/statement.h"

struct sqlite3;

namespace tarvelo::db {

struct ConnectionOptions {
  int busy_timeout_ms = 20000;
  bool foreign_keys = true;
  // Create the file when it is missing (its folder must exist), owner-only
  // (0600); its journal, WAL and shared-memory files take the same mode.
  bool create = true;
  // Page cache of the connection in KiB (SQLite's own default is 2 MiB). It
  // fills only with pages read and, in WAL mode, stays valid between
  // transactions while nothing else writes, so the dashboard and report
  // queries re-read their indexes from memory instead of the file.
  int cache_kib = 16384;
  // Temporary tables and the journals of savepoints in memory: a savepoint
  // inside a write transaction (services calling each other) otherwise
  // writes every page it first changes to a temporary file.
  bool temp_store_memory = true;
};

class Connection {
 public:
  // Opens the database file at `path`; throws OperationalError when it cannot.
  static Connection open(const std::filesystem::path& path, const ConnectionOptions& options = {});

  Connection() noexcept = default;  // closed; every use throws DatabaseError
  ~Connection();
  Connection(Connection&& other) noexcept;
  Connection& operator=(Connection&& other) noexcept;
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  bool is_open() const noexcept { return db_ != nullptr; }
  void close() noexcept;
  const std::filesystem::path& path() const noexcept { return path_; }

  // Runs one or more statements of trusted SQL with no parameters.
  void execute_script(std::string_view sql);

  // Prepares exactly one statement (trailing blanks and ';' allowed).
  Statement prepare(std::string_view sql);
  // Like prepare, but the statement is taken from and handed back to this
  // connection's kept statements. A text that is in use already (a statement
  // of it not destroyed yet) gets a statement of its own.
  Statement prepare_cached(std::string_view sql);

  // Runs `sql` with `args` bound to its `?` parameters and returns all rows.
  template <class... A>
  Rows query(std::string_view sql, A&&... args) {
    Statement stmt = prepare_cached(sql);
    stmt.bind_all(std::forward<A>(args)...);
    return stmt.fetch_all();
  }

  // Like query, but returns the first row only (no value when there is none).
  template <class... A>
  std::optional<Row> query_one(std::string_view sql, A&&... args) {
    Statement stmt = prepare_cached(sql);
    stmt.bind_all(std::forward<A>(args)...);
    auto names = stmt.column_names();
    if (!stmt.step()) return std::nullopt;
    return stmt.current_row(std::move(names));
  }

  // Runs `sql` with `args` bound to its parameters; returns the number of rows changed.
  template <class... A>
  std::int64_t execute(std::string_view sql, A&&... args) {
    Statement stmt = prepare_cached(sql);
    stmt.bind_all(std::forward<A>(args)...);
    while (stmt.step()) {
    }
    return changes();
  }

  // Rows changed by the last INSERT, UPDATE or DELETE on this connection.
  std::int64_t changes() const;
  std::int64_t last_insert_rowid() const;
  // True while a transaction is open on this connection.
  bool in_transaction() const;

  sqlite3* handle() const noexcept { return db_; }

 private:
  sqlite3* checked() const;

  sqlite3* db_ = nullptr;
  std::filesystem::path path_;
  std::shared_ptr<StatementCache> cache_;
};

}  // namespace tarvelo::db
