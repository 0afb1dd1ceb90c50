// The statement trace of one connection.
#include "db/statement_trace.h"

#include <sqlite3.h>

#include <regex>
#include <stdexcept>

namespace tarvelo::db {

namespace {

// The connections traced now: SQLite keeps one hook per connection, and a
// second trace would silently replace the first one's.
thread_local std::vector<const Connection*> traced;

}  // namespace

StatementTrace::StatementTrace(Connection& conn) : conn_(conn) {
  for (const Connection* c : traced)
    if (c == &conn) throw std::logic_error("the connection is traced already");
  if (sqlite3_trace_v2(conn.handle(), SQLITE_TRACE_STMT, &StatementTrace::on_trace, this) !=
      SQLITE_OK)
    throw std::logic_error("the statement trace could not be set");
  traced.push_back(&conn);
}

StatementTrace::~StatementTrace() {
  if (conn_.is_open()) sqlite3_trace_v2(conn_.handle(), 0, nullptr, nullptr);
  std::erase(traced, &conn_);
}

int StatementTrace::on_trace(unsigned type, void* self, void*, void* text) {
  if (type != SQLITE_TRACE_STMT) return 0;
  // The text SQLite hands over, not the statement's own: for each trigger a
  // statement fires it reports the statement again, with a comment naming
  // the trigger as the text, so a statement counts once.
  const char* sql = static_cast<const char*>(text);
  static_cast<StatementTrace*>(self)->statements_.emplace_back(sql ? sql : "");
  return 0;
}

std::size_t StatementTrace::count_matching(const std::string& pattern) const {
  const std::regex re(pattern, std::regex::ECMAScript | std::regex::icase);
  std::size_t n = 0;
  for (const std::string& sql : statements_)
    if (std::regex_search(sql, re)) ++n;
  return n;
}

}  // namespace tarvelo::db
