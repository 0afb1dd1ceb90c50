// Maps SQLite result codes to the database error classes.
#include "db/error.h"

#include <sqlite3.h>

#include <cerrno>
#include <system_error>

namespace tarvelo::db {

// The primary code is masked to its low byte, so an extended code passed here still equals
// SQLITE_CONSTRAINT, SQLITE_BUSY and the other primary codes in the is_* checks. The extended code
// is kept whole.
DatabaseError::DatabaseError(int code, int extended_code, const std::string& message,
                             int system_errno)
    : std::runtime_error(message),
      code_(code & 0xff),
      extended_code_(extended_code),
      system_errno_(system_errno) {}

// Both codes are SQLITE_ERROR, so none of the is_* tests are true for an error built from a
// message alone.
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

bool DatabaseError::is_disk_full() const noexcept {
  // The errno is consulted only for SQLITE_IOERR. A SQLITE_FULL counts as a full disk whatever
  // errno it carries.
  return code_ == SQLITE_FULL ||
         (code_ == SQLITE_IOERR && (system_errno_ == ENOSPC || system_errno_ == EDQUOT));
}

bool is_disk_full_error(const std::exception& error) noexcept {
  if (const auto* database = dynamic_cast<const DatabaseError*>(&error))
    return database->is_disk_full();
  if (const auto* system = dynamic_cast<const std::system_error*>(&error)) {
    const int value = system->code().value();
    // Only the generic and system categories are trusted, because ENOSPC and EDQUOT are errno
    // numbers; the same value in another category means something else.
    const bool posix = system->code().category() == std::generic_category() ||
                       system->code().category() == std::system_category();
    if (posix && (value == ENOSPC || value == EDQUOT)) return true;
  }
  // rethrow_if_nested throws only when `error` also derives from std::nested_exception, as the
  // MigrationError from throw_with_nested does. The recursion walks one nesting level per call
  // until a level reports a full disk or the chain ends. A nested non-std exception is swallowed
  // and counts as not full.
  try {
    std::rethrow_if_nested(error);
  } catch (const std::exception& nested) {
    return is_disk_full_error(nested);
  } catch (...) {
  }
  return false;
}

void throw_sqlite_error(sqlite3* db, int code, const std::string& context) {
  int extended = code;
  int system = 0;
  std::string detail;
  // The connection's message and extended code are used only when its current primary code matches
  // `code`. Otherwise its last error describes something else, so SQLite's generic text for `code`
  // is used and `code` itself stands in as the extended code.
  if (db != nullptr && (sqlite3_errcode(db) & 0xff) == (code & 0xff)) {
    extended = sqlite3_extended_errcode(db);
    detail = sqlite3_errmsg(db);
    // The OS errno is fetched only for I/O and full errors, the only cases is_disk_full inspects.
    if ((code & 0xff) == SQLITE_IOERR || (code & 0xff) == SQLITE_FULL)
      system = sqlite3_system_errno(db);
  } else {
    detail = sqlite3_errstr(code);
  }
  throw_database_error(extended, context.empty() ? detail : context + ": " + detail, system);
}

void throw_database_error(int extended, const std::string& message, int system) {
  // For example, SQLITE_CONSTRAINT_UNIQUE masks to SQLITE_CONSTRAINT and throws IntegrityError
  // carrying both codes. Only OperationalError keeps the system errno.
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
      throw OperationalError(primary, extended, message, system);
    default:
      throw DatabaseError(primary, extended, message);
  }
}

}  // namespace tarvelo::db
