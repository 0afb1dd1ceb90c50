// Prepared statements over sqlite3_stmt.
#include "db/statement.h"

#include <sqlite3.h>

#include <stdexcept>

#include <fmt/format.h>

#include "db/error.h"
#include "db/statement_cache.h"

namespace tarvelo::db {

namespace {

// Null-tolerant, so errors on an empty statement fall back to SQLite's generic text for the code.
sqlite3* db_of(sqlite3_stmt* stmt) { return stmt ? sqlite3_db_handle(stmt) : nullptr; }

}  // namespace

Statement::~Statement() { release(); }

// A cached statement goes back to its cache instead of being finalized. The pointer is cleared
// either way, so a later release, such as the destructor's after a move-assignment, handles only
// null.
void Statement::release() noexcept {
  if (cache_) {
    cache_->give_back(stmt_);
    cache_.reset();
  } else {
    sqlite3_finalize(stmt_);
  }
  stmt_ = nullptr;
}

Statement::Statement(Statement&& other) noexcept
    : stmt_(other.stmt_), cache_(std::move(other.cache_)) {
  // The moved-from object keeps no handle and no cache, so its destructor leaves the moved handle
  // alone.
  other.stmt_ = nullptr;
}

Statement& Statement::operator=(Statement&& other) noexcept {
  // Without this guard, a self-move would release the handle and then copy the now-null pointer
  // back.
  if (this != &other) {
    release();
    stmt_ = other.stmt_;
    cache_ = std::move(other.cache_);
    other.stmt_ = nullptr;
  }
  return *this;
}

static void check_bind(sqlite3_stmt* stmt, int rc, int idx) {
  if (rc != SQLITE_OK) throw_sqlite_error(db_of(stmt), rc, fmt::format("bind parameter {}", idx));
}

void Statement::bind_int64(int idx, std::int64_t value) {
  check_bind(stmt_, sqlite3_bind_int64(stmt_, idx, value), idx);
}

void Statement::bind_double(int idx, double value) {
  check_bind(stmt_, sqlite3_bind_double(stmt_, idx, value), idx);
}

void Statement::bind(int idx, std::string_view value) {
  // The data pointer of an empty view may be null, which SQLite would bind as NULL.
  static const char kEmpty[] = "";
  const char* data = value.empty() ? kEmpty : value.data();
  // SQLITE_TRANSIENT makes SQLite copy the bytes at once, so the view's storage may end right
  // after the call.
  check_bind(stmt_,
             sqlite3_bind_text64(stmt_, idx, data, value.size(), SQLITE_TRANSIENT, SQLITE_UTF8),
             idx);
}

void Statement::bind(int idx, const char* value) {
  // A null C string binds SQL NULL, not empty text.
  if (value == nullptr) {
    bind(idx, nullptr);
  } else {
    bind(idx, std::string_view(value));
  }
}

void Statement::bind(int idx, std::nullptr_t) {
  check_bind(stmt_, sqlite3_bind_null(stmt_, idx), idx);
}

void Statement::bind_values(const std::vector<Value>& values) {
  // SQL parameters are 1-based, so values[0] binds ?1. The visit sends each alternative to the
  // bind overload for its type.
  for (std::size_t i = 0; i < values.size(); ++i)
    std::visit([&](const auto& v) { bind(static_cast<int>(i + 1), v); }, values[i]);
}

// This sets every parameter back to NULL. reset() by contrast keeps the bindings.
void Statement::clear_bindings() { sqlite3_clear_bindings(stmt_); }

bool Statement::step() {
  // A moved-from or released statement throws here instead of handing null to sqlite3_step.
  if (stmt_ == nullptr) throw DatabaseError("step on an empty statement");
  const int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  // The error is built (with SQLite's message) before the reset clears it.
  try {
    throw_sqlite_error(db_of(stmt_), rc, "");
  } catch (...) {
    // The reset leaves the failed statement ready to run again, and the rethrow keeps the error
    // already built.
    sqlite3_reset(stmt_);
    throw;
  }
}

void Statement::reset() { sqlite3_reset(stmt_); }

// An empty statement has zero columns, so check_column rejects every index on it.
int Statement::column_count() const { return stmt_ ? sqlite3_column_count(stmt_) : 0; }

void Statement::check_column(int i) const {
  if (i < 0 || i >= column_count()) {
    throw std::out_of_range(
        fmt::format("column index {} out of range ({} columns)", i, column_count()));
  }
}

std::string Statement::column_name(int i) const {
  check_column(i);
  const char* name = sqlite3_column_name(stmt_, i);
  // A null name from SQLite becomes "".
  return name ? name : "";
}

bool Statement::is_null(int i) const {
  check_column(i);
  return sqlite3_column_type(stmt_, i) == SQLITE_NULL;
}

std::int64_t Statement::get_int(int i) const {
  check_column(i);
  return sqlite3_column_int64(stmt_, i);
}

double Statement::get_double(int i) const {
  check_column(i);
  return sqlite3_column_double(stmt_, i);
}

std::string Statement::get_text(int i) const {
  check_column(i);
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, i));
  // The byte count is read after the text pointer, so it measures the same converted text.
  // Building the string from that count keeps embedded NUL bytes.
  const int size = sqlite3_column_bytes(stmt_, i);
  return text ? std::string(text, static_cast<std::size_t>(size)) : std::string();
}

std::optional<std::int64_t> Statement::get_optional_int(int i) const {
  if (is_null(i)) return std::nullopt;
  return get_int(i);
}

std::optional<double> Statement::get_optional_double(int i) const {
  if (is_null(i)) return std::nullopt;
  return get_double(i);
}

std::optional<std::string> Statement::get_optional_text(int i) const {
  if (is_null(i)) return std::nullopt;
  return get_text(i);
}

// One name vector is built per result set and shared by every Row produced from it.
std::shared_ptr<const std::vector<std::string>> Statement::column_names() const {
  auto names = std::make_shared<std::vector<std::string>>();
  const int n = column_count();
  names->reserve(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) names->push_back(column_name(i));
  return names;
}

Row Statement::current_row(std::shared_ptr<const std::vector<std::string>> names) const {
  const int n = column_count();
  std::vector<Value> values;
  values.reserve(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    // The type is checked per value, because SQLite stores a storage class per value, not per
    // column, so rows of one result can differ.
    switch (sqlite3_column_type(stmt_, i)) {
      case SQLITE_INTEGER:
        values.emplace_back(static_cast<std::int64_t>(sqlite3_column_int64(stmt_, i)));
        break;
      case SQLITE_FLOAT:
        values.emplace_back(sqlite3_column_double(stmt_, i));
        break;
      case SQLITE_NULL:
        values.emplace_back(nullptr);
        break;
      default:  // TEXT and BLOB keep their bytes
        // BLOBs also go through get_text, and the byte count keeps their bytes intact.
        values.emplace_back(get_text(i));
        break;
    }
  }
  return Row(std::move(names), std::move(values));
}

Rows Statement::fetch_all() {
  auto names = column_names();
  std::vector<Row> rows;
  while (step()) rows.push_back(current_row(names));
  return Rows(std::move(rows));
}

}  // namespace tarvelo::db
