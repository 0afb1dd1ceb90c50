// Opening, configuring and using one SQLite connection.
#include "db/connection.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <fmt/format.h>

#include "db/statement_cache.h"
#include "support/text.h"

namespace tarvelo::db {

namespace {

// casefold(text): full Unicode case folding, as the application folds texts
// it compares without case, so indexes and triggers can store folded texts
// that equal the application's own. NULL stays NULL.
void casefold_function(sqlite3_context* context, int, sqlite3_value** argv) {
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
    sqlite3_result_null(context);
    return;
  }
  const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
  const std::string folded = support::casefold(
      std::string_view(text, static_cast<std::size_t>(sqlite3_value_bytes(argv[0]))));
  sqlite3_result_text(context, folded.data(), static_cast<int>(folded.size()), SQLITE_TRANSIENT);
}

}  // namespace

Connection Connection::open(const std::filesystem::path& path, const ConnectionOptions& options) {
  // SQLite's memory statistics take one process-wide mutex on every
  // allocation, which makes parallel requests wait on each other; nothing
  // here reads them. Only possible before SQLite starts, so once per process.
  static const bool configured = [] {
    sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
    return sqlite3_initialize() == SQLITE_OK;
  }();
  (void)configured;
  sqlite3* db = nullptr;
  int flags = SQLITE_OPEN_READWRITE;
  if (options.create) {
    flags |= SQLITE_OPEN_CREATE;
    // SQLite would create the file 0644 and gives its journal, WAL and shared
    // memory files the database's own mode: an empty file made owner-only
    // first (an empty file is an empty database) keeps all of them private.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) ::close(fd);
  }
  const int rc = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
  if (rc != SQLITE_OK) {
    // SQLite hands back a handle even on failure; it carries the message.
    try {
      throw_sqlite_error(db, rc, fmt::format("cannot open database {}", path.string()));
    } catch (...) {
      sqlite3_close_v2(db);
      throw;
    }
  }
  Connection conn;
  conn.db_ = db;
  conn.path_ = path;
  conn.cache_ = std::make_shared<StatementCache>();
  sqlite3_extended_result_codes(db, 1);
  sqlite3_busy_timeout(db, options.busy_timeout_ms);
  // Innocuous: the search triggers call it while they keep their index in step.
  sqlite3_create_function_v2(db, "casefold", 1,
                             SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS, nullptr,
                             casefold_function, nullptr, nullptr, nullptr);
  conn.execute_script(options.foreign_keys ? "PRAGMA foreign_keys=ON;"
                                           : "PRAGMA foreign_keys=OFF;");
  if (options.temp_store_memory) conn.execute_script("PRAGMA temp_store=MEMORY;");
  if (options.cache_kib > 0)
    conn.execute_script(fmt::format("PRAGMA cache_size=-{};", options.cache_kib));
  return conn;
}

Connection::~Connection() { close(); }

Connection::Connection(Connection&& other) noexcept
    : db_(other.db_), path_(std::move(other.path_)), cache_(std::move(other.cache_)) {
  other.db_ = nullptr;
}

Connection& Connection::operator=(Connection&& other) noexcept {
  if (this != &other) {
    close();
    db_ = other.db_;
    path_ = std::move(other.path_);
    cache_ = std::move(other.cache_);
    other.db_ = nullptr;
  }
  return *this;
}

void Connection::close() noexcept {
  if (cache_) {
    cache_->close();
    cache_.reset();
  }
  if (db_ != nullptr) {
    // close_v2 defers the close while statements are still alive instead of failing.
    sqlite3_close_v2(db_);
    db_ = nullptr;
  }
}

sqlite3* Connection::checked() const {
  if (db_ == nullptr)
    throw DatabaseError(SQLITE_MISUSE, SQLITE_MISUSE, "database connection is closed");
  return db_;
}

void Connection::execute_script(std::string_view sql) {
  sqlite3* db = checked();
  const std::string text(sql);  // sqlite3_exec needs a terminated string
  char* error = nullptr;
  const int rc = sqlite3_exec(db, text.c_str(), nullptr, nullptr, &error);
  if (rc != SQLITE_OK) {
    const std::string message = error ? error : sqlite3_errstr(rc);
    sqlite3_free(error);
    int extended = sqlite3_extended_errcode(db);
    if ((extended & 0xff) != (rc & 0xff)) extended = rc;
    throw_database_error(extended, message, sqlite3_system_errno(db));
  }
}

Statement Connection::prepare(std::string_view sql) {
  sqlite3* db = checked();
  sqlite3_stmt* stmt = nullptr;
  const char* tail = nullptr;
  const int rc = sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &stmt, &tail);
  if (rc != SQLITE_OK) throw_sqlite_error(db, rc, "prepare");
  Statement statement(stmt);
  if (stmt == nullptr) throw DatabaseError("prepare: no SQL statement given");
  const char* end = sql.data() + sql.size();
  for (const char* p = tail; p != nullptr && p < end; ++p) {
    if (*p != ' ' && *p != '\t' && *p != '\n' && *p != '\r' && *p != ';') {
      throw DatabaseError("prepare: more than one SQL statement given");
    }
  }
  return statement;
}

Statement Connection::prepare_cached(std::string_view sql) {
  checked();
  if (!cache_) cache_ = std::make_shared<StatementCache>();
  if (sqlite3_stmt* kept = cache_->take(sql)) return Statement(kept, cache_);
  Statement fresh = prepare(sql);
  fresh.cache_ = cache_;
  return fresh;
}

std::int64_t Connection::changes() const { return sqlite3_changes64(checked()); }

std::int64_t Connection::last_insert_rowid() const { return sqlite3_last_insert_rowid(checked()); }

bool Connection::in_transaction() const { return sqlite3_get_autocommit(checked()) == 0; }

}  // namespace tarvelo::db
