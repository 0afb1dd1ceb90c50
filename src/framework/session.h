// Session: the per-browser data the sessions middleware loads from the
// database (table sessions_session) before the page runs and saves after it,
// when something changed. The browser holds only the random session key in an
// HttpOnly, SameSite=Lax cookie.
//
// Values are texts, integers or flags. A page reaches the session through
// `request.session`. Login changes the key (cycle_key), logout drops the data
// and the key (flush). Owned by its Request; one thread at a time.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace tarvelo::framework {

class Session {
 public:
  using Value = std::variant<std::string, std::int64_t, bool>;

  // The key of the stored session; empty until the session is first saved.
  const std::string& key() const { return key_; }

  bool contains(std::string_view name) const;
  std::optional<Value> get(std::string_view name) const;
  // Typed readers: no value when absent or of another type.
  std::optional<std::string> get_string(std::string_view name) const;
  std::optional<std::int64_t> get_int(std::string_view name) const;
  // False when absent or not a flag.
  bool get_flag(std::string_view name) const;

  void set(std::string_view name, Value value);
  void set(std::string_view name, const char* value) { set(name, Value(std::string(value))); }
  void set(std::string_view name, int value) { set(name, Value(std::int64_t{value})); }
  // Without this a flag would take the `int` overload and be stored as 1.
  void set(std::string_view name, bool value) { set(name, Value(value)); }
  // Removes and returns the entry.
  std::optional<Value> pop(std::string_view name);
  void erase(std::string_view name);

  bool empty() const { return data_.empty(); }
  const std::map<std::string, Value, std::less<>>& data() const { return data_; }

  // Drops every entry and the key: the stored row is deleted and the browser
  // gets a new key if anything is stored later (logout).
  void flush();
  // Keeps the entries under a new key; the old row is deleted (login).
  void cycle_key();

  // For the middleware and the store.
  bool modified() const { return modified_; }
  const std::string& previous_key() const { return previous_key_; }
  void load(std::string key, std::map<std::string, Value, std::less<>> data);
  void mark_saved(std::string key);

 private:
  std::string key_;
  std::string previous_key_;  // a key to delete from the store at save time
  std::map<std::string, Value, std::less<>> data_;
  bool modified_ = false;
};

}  // namespace tarvelo::framework
