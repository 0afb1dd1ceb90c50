// Sessions in the sessions_session table, entries as a JSON object.
#include "framework/session_store.h"

#include <nlohmann/json.hpp>

#include "db/database.h"
#include "framework/timestamps.h"
#include "support/clock.h"
#include "support/crypto.h"

namespace tarvelo::framework {
namespace {

// The table keeps only a hash of each key: a copy of the database (a backup)
// must not be enough to take over a live login.
std::string stored_key(std::string_view key) { return support::sha256_hex(key); }

std::string utc_text(std::chrono::system_clock::time_point when) {
  return utc_timestamp_text(when);
}

std::string encode(const Session& session) {
  nlohmann::json object = nlohmann::json::object();
  // Each entry by its pair: clang before 16 cannot capture a structured
  // binding, and the fuzz build uses clang.
  for (const auto& entry : session.data())
    std::visit([&](const auto& v) { object[entry.first] = v; }, entry.second);
  return object.dump();
}

std::map<std::string, Session::Value, std::less<>> decode(const std::string& text) {
  std::map<std::string, Session::Value, std::less<>> out;
  nlohmann::json object = nlohmann::json::parse(text, nullptr, false);
  if (!object.is_object()) return out;
  for (auto& [name, value] : object.items()) {
    if (value.is_string())
      out.emplace(name, value.get<std::string>());
    else if (value.is_boolean())
      out.emplace(name, value.get<bool>());
    else if (value.is_number_integer())
      out.emplace(name, value.get<std::int64_t>());
  }
  return out;
}

}  // namespace

std::string new_session_key() { return support::urlsafe_b64encode(support::random_bytes(32)); }

bool load_session(std::string_view key, Session& session) {
  if (key.empty() || key.size() > 100) return false;
  auto row = db::connection().query_one(
      "SELECT session_data FROM sessions_session WHERE session_key = ? AND expire_date > ?",
      stored_key(key), utc_text(support::now_utc()));
  if (!row) return false;
  session.load(std::string(key), decode(row->get_text(0)));
  return true;
}

void save_session(Session& session, std::chrono::seconds age) {
  db::Connection& conn = db::connection();
  if (!session.previous_key().empty())
    conn.execute("DELETE FROM sessions_session WHERE session_key = ?",
                 stored_key(session.previous_key()));
  std::string key = session.key().empty() ? new_session_key() : session.key();
  conn.execute(
      "INSERT INTO sessions_session (session_key, session_data, expire_date) VALUES (?, ?, ?) "
      "ON CONFLICT(session_key) DO UPDATE SET session_data = excluded.session_data, "
      "expire_date = excluded.expire_date",
      stored_key(key), encode(session), utc_text(support::now_utc() + age));
  session.mark_saved(std::move(key));
}

void delete_session(std::string_view key) {
  if (key.empty()) return;
  db::connection().execute("DELETE FROM sessions_session WHERE session_key = ?", stored_key(key));
}

long long clear_expired_sessions() {
  return db::connection().execute("DELETE FROM sessions_session WHERE expire_date <= ?",
                                  utc_text(support::now_utc()));
}

}  // namespace tarvelo::framework
