// Maps SQLite result codes to the database error classes.
#include "db/error.h"

#include <sqlite3.h>

namespace tarvelo::db {

DatabaseError::DatabaseError(int code, int extended_code, const std::string& message)
    : std::runtime_error(message), code_(code & 0xff), extended_code_(extended_code) {}

DatabaseError::DatabaseError(const std::string& message)
    : DatabaseError(SQLITE_ERROR, SQLITE_ERROR, message) {}

bool DatabaseError::is_constraint() const noexcept { return code_ == SQLITE_CONSTRAINT; }

bool DatabaseError::is_unique_violation() const noexcept {
  return extended_code_ == SQLITE_CONSTRAINT_UNIQUE ||
         extended_code_ == SQLITE_CONSTRAINT_PRIMARYKEY;
}

bool DatabaseError::is_foreign_key_violation() const noexcept {
  return extended_code_ == SQLITE_CONSTRAINT_FOREIGNKEY;
}

bool DatabaseError::is_busy() const noexcept {
  return code_ == SQLITE_BUSY || code_ == SQLITE_LOCKED;
}

bool DatabaseError::is_disk_full() const noexcept { return code_ == SQLITE_FULL; }

void throw_sqlite_error(sqlite3* db, int code, const std::string& context) {
  int extended = code;
  std::string detail;
  if (db != nullptr && (sqlite3_errcode(db) & 0xff) == (code & 0xff)) {
    extended = sqlite3_extended_errcode(db);
    detail = sqlite3_errmsg(db);
  } else {
    detail = sqlite3_errstr(code);
  }
  throw_database_error(extended, context.empty() ? detail : context + ": " + detail);
}

void throw_database_error(int extended, const std::string& message) {
  const int primary = extended & 0xff;
  switch (primary) {
    case SQLITE_CONSTRAINT:
      throw IntegrityError(primary, extended, message);
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
    case SQLITE_CANTOPEN:
    case SQLITE_IOERR:
    case SQLITE_FULL:
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_PROTOCOL:
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT:
      throw OperationalError(primary, extended, message);
    default:
      throw DatabaseError(primary, extended, message);
  }
}

}  // namespace tarvelo::db
