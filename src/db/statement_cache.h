// The statements a connection keeps prepared between uses, keyed by their SQL
// text (internal to the db module; see Connection::prepare_cached).
//
// A statement is either idle in the cache or handed out (then the cache does
// not hold it). A statement handed back is reset and cleared of its bindings
// and becomes the idle one for its text; a second one of the same text, or
// any statement handed back after close(), is finalized. Beyond `capacity`
// texts the least recently used idle statement is finalized.
//
// Threads: like its connection, used by one thread at a time. Ownership: the
// connection and every statement handed out share it, so a statement that
// outlives close() is still finalized safely.
#pragma once

#include <cstddef>
#include <list>
#include <string>
#include <string_view>
#include <unordered_map>

struct sqlite3_stmt;

namespace tarvelo::db {

class StatementCache {
 public:
  explicit StatementCache(std::size_t capacity = 128) : capacity_(capacity) {}
  ~StatementCache() { close(); }
  StatementCache(const StatementCache&) = delete;
  StatementCache& operator=(const StatementCache&) = delete;

  // The idle statement for `sql`, now handed out; null when there is none.
  sqlite3_stmt* take(std::string_view sql);
  // Takes back a statement that was handed out or newly prepared.
  void give_back(sqlite3_stmt* stmt) noexcept;
  // Finalizes every idle statement; statements handed back later are finalized.
  void close() noexcept;

  std::size_t idle_count() const noexcept;

 private:
  struct Entry {
    std::string sql;
    sqlite3_stmt* idle = nullptr;
  };
  struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const noexcept {
      return std::hash<std::string_view>{}(s);
    }
  };
  using Lru = std::list<Entry>;  // most recently used first

  std::size_t capacity_;
  bool closed_ = false;
  Lru lru_;
  std::unordered_map<std::string_view, Lru::iterator, Hash, std::equal_to<>> index_;
};

// `sql` without the blanks and ';' around it: the key of its statement.
std::string_view statement_key(std::string_view sql) noexcept;

}  // namespace tarvelo::db
