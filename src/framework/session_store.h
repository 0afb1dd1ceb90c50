// The database store of sessions (table sessions_session): one row per
// session with the SHA-256 of its key (never the key itself), the entries as
// JSON and the expiry time (UTC). Used by the
// sessions middleware and the test client; pages use request.session.
//
// Uses this thread's connection (db::connection()). Errors: db::DatabaseError.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "framework/session.h"

namespace tarvelo::framework {

// A new random session key (43 URL-safe characters).
std::string new_session_key();

// Loads the session of `key` into `session` when it exists and has not
// expired; false otherwise (`session` untouched).
bool load_session(std::string_view key, Session& session);
// Writes the session (creating its key when it has none, deleting the row of
// a replaced key) with the expiry now + `age`.
void save_session(Session& session, std::chrono::seconds age);
void delete_session(std::string_view key);
// Deletes the expired rows; returns how many.
long long clear_expired_sessions();

}  // namespace tarvelo::framework
