// Session entries and the key changes of login and logout.
#include "framework/session.h"

namespace tarvelo::framework {

// Looks up by string_view without building a std::string, because the map uses the transparent
// comparator std::less<>.
bool Session::contains(std::string_view name) const { return data_.find(name) != data_.end(); }

std::optional<Session::Value> Session::get(std::string_view name) const {
  auto it = data_.find(name);
  if (it == data_.end()) return std::nullopt;
  return it->second;
}

std::optional<std::string> Session::get_string(std::string_view name) const {
  auto it = data_.find(name);
  if (it == data_.end()) return std::nullopt;
  // A value stored under another type gives no value; it is never converted. For example, an
  // integer 5 stored as "count" makes get_string("count") empty.
  if (auto* s = std::get_if<std::string>(&it->second)) return *s;
  return std::nullopt;
}

std::optional<std::int64_t> Session::get_int(std::string_view name) const {
  auto it = data_.find(name);
  if (it == data_.end()) return std::nullopt;
  if (auto* i = std::get_if<std::int64_t>(&it->second)) return *i;
  return std::nullopt;
}

bool Session::get_flag(std::string_view name) const {
  auto it = data_.find(name);
  if (it == data_.end()) return false;
  auto* b = std::get_if<bool>(&it->second);
  return b && *b;
}

void Session::set(std::string_view name, Value value) {
  auto it = data_.find(name);
  if (it != data_.end()) {
    // Setting a value equal to the stored one leaves modified_ as it was, so a page that rewrites
    // an unchanged entry does not cause a database write.
    if (it->second == value) return;
    it->second = std::move(value);
  } else {
    data_.emplace(std::string(name), std::move(value));
  }
  modified_ = true;
}

// Only an entry that existed marks the session modified; erasing an absent name changes nothing.
std::optional<Session::Value> Session::pop(std::string_view name) {
  auto it = data_.find(name);
  if (it == data_.end()) return std::nullopt;
  Value v = std::move(it->second);
  data_.erase(it);
  modified_ = true;
  return v;
}

void Session::erase(std::string_view name) { pop(name); }

void Session::flush() {
  // Only the first key since the last load or save is remembered. After cycle_key then flush, key_
  // is already empty, so the stored row under the original key is still the one deleted.
  if (!key_.empty() && previous_key_.empty()) previous_key_ = key_;
  key_.clear();
  data_.clear();
  modified_ = true;
}

void Session::cycle_key() {
  if (!key_.empty() && previous_key_.empty()) previous_key_ = key_;
  key_.clear();
  modified_ = true;
}

// A freshly loaded session is unmodified, so merely reading it never writes it back.
void Session::load(std::string key, std::map<std::string, Value, std::less<>> data) {
  key_ = std::move(key);
  data_ = std::move(data);
  previous_key_.clear();
  modified_ = false;
}

// The old row was deleted by the store during this save, so no key is left pending deletion.
void Session::mark_saved(std::string key) {
  key_ = std::move(key);
  previous_key_.clear();
  modified_ = false;
}

}  // namespace tarvelo::framework
