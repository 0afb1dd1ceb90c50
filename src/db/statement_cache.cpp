// Keeping prepared statements for reuse on one connection.
#include "db/statement_cache.h"

#include <sqlite3.h>

#include <utility>

namespace tarvelo::db {

// Drops blanks and ';' at both ends, so "  SELECT 1;\n" and "SELECT 1" share one key; an all-blank
// text gives an empty key. The result views into `sql` and lives only as long as it.
std::string_view statement_key(std::string_view sql) noexcept {
  constexpr std::string_view kBlank = " \t\r\n;";
  const auto first = sql.find_first_not_of(kBlank);
  if (first == std::string_view::npos) return {};
  return sql.substr(first, sql.find_last_not_of(kBlank) - first + 1);
}

// The entry stays indexed with a null idle while its statement is out, so give_back finds it again
// and it keeps its place in the order.
sqlite3_stmt* StatementCache::take(std::string_view sql) {
  if (closed_) return nullptr;
  const auto found = index_.find(statement_key(sql));
  if (found == index_.end() || found->second->idle == nullptr) return nullptr;
  const Lru::iterator entry = found->second;
  lru_.splice(lru_.begin(), lru_, entry);
  return std::exchange(entry->idle, nullptr);
}

void StatementCache::give_back(sqlite3_stmt* stmt) noexcept {
  if (stmt == nullptr) return;
  sqlite3_reset(stmt);
  sqlite3_clear_bindings(stmt);
  const char* text = sqlite3_sql(stmt);
  const std::string_view key = statement_key(text ? text : "");
  // An empty key cannot be looked up by take, so keeping the statement would only fill the cache.
  if (closed_ || key.empty()) {
    sqlite3_finalize(stmt);
    return;
  }
  try {
    auto found = index_.find(key);
    if (found == index_.end()) {
      lru_.push_front(Entry{std::string(key), nullptr});
      // The index key views the string inside the list node, which std::list never moves, so the
      // view stays valid until that node is popped.
      found = index_.emplace(lru_.front().sql, lru_.begin()).first;
    } else {
      lru_.splice(lru_.begin(), lru_, found->second);
    }
    Entry& entry = *found->second;
    if (entry.idle != nullptr) {
      sqlite3_finalize(stmt);  // a second one of the same text
    } else {
      entry.idle = stmt;
    }
    // The evicted entry may have a null idle while its statement is out; sqlite3_finalize ignores
    // null. The index entry is erased before pop_back because its key views last.sql.
    while (lru_.size() > capacity_) {
      Entry& last = lru_.back();
      sqlite3_finalize(last.idle);
      index_.erase(last.sql);
      lru_.pop_back();
    }
  } catch (...) {  // out of memory: the statement is simply not kept
    sqlite3_finalize(stmt);
  }
}

void StatementCache::close() noexcept {
  // Set first, so any statement handed back from now on is finalized at once.
  closed_ = true;
  for (Entry& entry : lru_) sqlite3_finalize(entry.idle);
  index_.clear();
  lru_.clear();
}

std::size_t StatementCache::idle_count() const noexcept {
  std::size_t n = 0;
  // An entry whose statement is handed out counts zero.
  for (const Entry& entry : lru_) n += entry.idle != nullptr;
  return n;
}

}  // namespace tarvelo::db
