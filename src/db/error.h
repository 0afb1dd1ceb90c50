// Errors raised by the database layer.
//
// Every failure reported by SQLite becomes a DatabaseError carrying SQLite's
// primary and extended result codes. Two kinds get their own subclass because
// callers act on them: IntegrityError (a constraint failed: unique, foreign key,
// check, not null) and OperationalError (the database was busy or locked after
// the busy timeout, could not be opened, or an I/O problem). Messages are English
// and meant for logs; pages translate the cases they expect.
#pragma once

#include <stdexcept>
#include <string>

struct sqlite3;

namespace tarvelo::db {

class DatabaseError : public std::runtime_error {
 public:
  DatabaseError(int code, int extended_code, const std::string& message, int system_errno = 0);
  explicit DatabaseError(const std::string& message);  // code SQLITE_ERROR

  // SQLite's primary result code (SQLITE_CONSTRAINT, SQLITE_BUSY, ...).
  int code() const noexcept { return code_; }
  // SQLite's extended result code (SQLITE_CONSTRAINT_UNIQUE, ...).
  int extended_code() const noexcept { return extended_code_; }

  bool is_constraint() const noexcept;
  // A UNIQUE or PRIMARY KEY constraint failed.
  bool is_unique_violation() const noexcept;
  bool is_foreign_key_violation() const noexcept;
  // SQLITE_BUSY or SQLITE_LOCKED.
  bool is_busy() const noexcept;
  // SQLITE_FULL: "database or disk is full" (SQLite reports a write that met
  // ENOSPC so), or an I/O error whose system error was ENOSPC or EDQUOT (a
  // journal or WAL write that met a full disk: "disk I/O error").
  bool is_disk_full() const noexcept;
  // The operating system's error behind an I/O failure (sqlite3_system_errno), or 0.
  int system_errno() const noexcept { return system_errno_; }

 private:
  int code_;
  int extended_code_;
  int system_errno_;
};

// Whether `error`, or an error it nests, says the disk is full: a
// DatabaseError that is_disk_full, or a std::system_error of ENOSPC or EDQUOT.
bool is_disk_full_error(const std::exception& error) noexcept;

// A constraint failed (primary code SQLITE_CONSTRAINT).
class IntegrityError : public DatabaseError {
 public:
  using DatabaseError::DatabaseError;
};

// The database could not be used: busy or locked, cannot open, I/O, full, read-only.
class OperationalError : public DatabaseError {
 public:
  using DatabaseError::DatabaseError;
};

// Throws the error class matching the (extended or primary) result code.
[[noreturn]] void throw_database_error(int extended_code, const std::string& message,
                                       int system_errno = 0);

// Throws the error class matching `code` with `context: <sqlite message>` as text.
// `db` may be null (then SQLite's generic text for the code is used).
[[noreturn]] void throw_sqlite_error(sqlite3* db, int code, const std::string& context);

}  // namespace tarvelo::db
