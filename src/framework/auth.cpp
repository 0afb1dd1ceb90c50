// Users in auth_user, login and logout on the session, and the middleware
// that finds the logged-in user.
#include "framework/auth.h"

#include <charconv>

#include "db/database.h"
#include "db/error.h"
#include "framework/middleware.h"
#include "framework/timestamps.h"
#include "support/clock.h"
#include "support/crypto.h"

namespace tarvelo::framework {
namespace {

// The order of these columns is the index order user_from_row reads (0 to 10), so the two must
// change together.
constexpr std::string_view kUserColumns =
    "id, username, password, first_name, last_name, email, is_active, is_staff, is_superuser, "
    "date_joined, last_login";

std::string utc_now_text() { return utc_timestamp_text(support::now_utc()); }

User user_from_row(const db::Row& row) {
  User u;
  u.id = row.get_int(0);
  u.username = row.get_text(1);
  u.password_hash = row.get_text(2);
  u.first_name = row.get_text(3);
  u.last_name = row.get_text(4);
  u.email = row.get_text(5);
  u.is_active = row.get_bool(6);
  u.is_staff = row.get_bool(7);
  u.is_superuser = row.get_bool(8);
  u.date_joined = row.get_text(9);
  // last_login is NULL until the first login and is stored in User as an empty string.
  u.last_login = row.get_optional_text(10).value_or("");
  return u;
}

// A hash of a password nobody has, verified when the user name is unknown so
// that both failures take about as long.
const std::string& dummy_hash() {
  // Hashed once, on first use, as a function-local static, so later unknown-name logins pay only
  // the verify.
  static const std::string hash = support::password_hash("tarvelo-no-such-user");
  return hash;
}

}  // namespace

User create_user(const NewUser& user) {
  db::Connection& conn = db::connection();
  // An empty password stores an empty hash, and check_password returns false for that before
  // verifying, so such an account cannot log in with any password.
  std::string hash = user.password.empty() ? std::string() : support::password_hash(user.password);
  try {
    conn.execute(
        "INSERT INTO auth_user (password, is_superuser, username, first_name, last_name, email, "
        "is_staff, is_active, date_joined) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
        hash, user.is_superuser, user.username, user.first_name, user.last_name, user.email,
        user.is_staff, user.is_active, utc_now_text());
  } catch (const db::IntegrityError& e) {
    // Only a unique violation becomes UserExistsError; any other integrity error is rethrown
    // unchanged.
    if (e.is_unique_violation())
      throw UserExistsError("A user with the name '" + user.username + "' already exists");
    throw;
  }
  // Reads the row back by the connection's last inserted id, so the returned User carries the id
  // and the date_joined as stored.
  return *get_user(conn.last_insert_rowid());
}

std::optional<User> get_user(std::int64_t id) {
  auto row = db::connection().query_one(
      "SELECT " + std::string(kUserColumns) + " FROM auth_user WHERE id = ?", id);
  if (!row) return std::nullopt;
  return user_from_row(*row);
}

std::optional<User> find_user_by_username(std::string_view username) {
  auto row = db::connection().query_one(
      "SELECT " + std::string(kUserColumns) + " FROM auth_user WHERE username = ?", username);
  if (!row) return std::nullopt;
  return user_from_row(*row);
}

bool any_user_exists() {
  return db::connection().query_one("SELECT 1 FROM auth_user LIMIT 1").has_value();
}

bool check_password(const User& user, std::string_view password) {
  if (user.password_hash.empty()) return false;
  return support::password_verify(user.password_hash, password);
}

std::optional<User> authenticate(std::string_view username, std::string_view password) {
  std::optional<User> user = find_user_by_username(username);
  if (!user) {
    // The result is ignored; the call only spends the same hashing time a known name would.
    support::password_verify(dummy_hash(), password);
    return std::nullopt;
  }
  // The password is verified before is_active is looked at, so an inactive account takes as long
  // as an active one and gives the same empty result.
  if (!check_password(*user, password) || !user->is_active) return std::nullopt;
  return user;
}

void set_password(std::int64_t user_id, std::string_view password) {
  db::connection().execute("UPDATE auth_user SET password = ? WHERE id = ?",
                           support::password_hash(password), user_id);
}

std::string session_auth_hash(const User& user, std::string_view secret_key) {
  // The key is the secret plus a fixed suffix. Any change to password_hash or to the secret
  // changes this hex string, and the middleware's comparison then fails.
  return support::hex_encode(
      support::hmac_sha256(std::string(secret_key) + ":session-auth", user.password_hash));
}

void login(Request& request, const User& user) {
  const std::string& secret = request.dispatcher->config().secret_key;
  Session& session = request.session;
  auto current = session.get_int(kSessionUserIdKey);
  // Only a session already holding a different user id is flushed. A session holding the same
  // user, or no user, keeps its entries but gets a new key through cycle_key.
  if (current && *current != user.id) {
    session.flush();  // another user's data must not carry over
  } else {
    session.cycle_key();
  }
  session.set(kSessionUserIdKey, Session::Value(user.id));
  session.set(kSessionUserHashKey, session_auth_hash(user, secret));
  // A fresh token of 32 random bytes in URL-safe base64; the flag tells later code that the cookie
  // must be sent again.
  request.csrf_token_value = support::urlsafe_b64encode(support::random_bytes(32));
  request.csrf_cookie_needs_update = true;
  std::string now = utc_now_text();
  db::connection().execute("UPDATE auth_user SET last_login = ? WHERE id = ?", now, user.id);
  // The copy gets the same timestamp just written, so request.user matches the row without reading
  // it again.
  User logged_in = user;
  logged_in.last_login = now;
  request.user = std::move(logged_in);
}

void logout(Request& request) {
  request.session.flush();
  request.user.reset();
}

Middleware authentication_middleware() {
  return [](Request& request, const Handler& next) {
    if (request.has_session) {
      // Every request whose session holds a user id reloads that user and recomputes the hash. A
      // missing user, an inactive user or a mismatched hash flushes the session, and the request
      // continues with no user.
      if (auto id = request.session.get_int(kSessionUserIdKey)) {
        std::optional<User> user = get_user(*id);
        // A missing hash entry becomes an empty string, which cannot equal the non-empty hex hash.
        std::string stored = request.session.get_string(kSessionUserHashKey).value_or("");
        if (user && user->is_active &&
            support::constant_time_equals(
                stored, session_auth_hash(*user, request.dispatcher->config().secret_key))) {
          request.user = std::move(user);
        } else {
          request.session.flush();
        }
      }
    }
    return next(request);
  };
}

}  // namespace tarvelo::framework
