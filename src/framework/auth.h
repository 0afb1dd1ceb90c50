// Authentication: finding, creating and logging in users of the auth_user
// table, and the session entries that keep a user logged in.
//
// Database functions use this thread's connection (db::connection()), so they
// join a WriteTransaction the caller opened on it. Errors: db::DatabaseError;
// create_user throws UserExistsError for a taken user name.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "framework/user.h"

namespace tarvelo::framework {

struct Request;

class UserExistsError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct NewUser {
  std::string username;
  std::string password;  // plain; stored hashed. Empty: no usable password.
  std::string first_name;
  std::string last_name;
  std::string email;
  bool is_staff = false;
  bool is_superuser = false;
  bool is_active = true;
};

// Creates the user and returns it with its id.
User create_user(const NewUser& user);
std::optional<User> get_user(std::int64_t id);
// Exact (case-sensitive) match of the user name.
std::optional<User> find_user_by_username(std::string_view username);
bool any_user_exists();

// The active user with that name and password, or none. Takes about as long
// for an unknown name as for a wrong password.
std::optional<User> authenticate(std::string_view username, std::string_view password);
bool check_password(const User& user, std::string_view password);
// Stores a new hash of `password` (only the password column changes). Sessions
// made with the old password stop being logged in.
void set_password(std::int64_t user_id, std::string_view password);

// Logs `user` in on this request: a new session key, the user's id and login
// hash in the session, a new CSRF token, last_login updated, request.user set.
void login(Request& request, const User& user);
// Ends the login: the session is flushed (every entry dropped, a new key
// later) and request.user cleared.
void logout(Request& request);

// The session entries login() writes.
inline constexpr std::string_view kSessionUserIdKey = "_auth_user_id";
inline constexpr std::string_view kSessionUserHashKey = "_auth_user_hash";

// The hash stored in the session at login: HMAC of the password hash under the
// signing secret, so a new password or a new secret ends the session.
std::string session_auth_hash(const User& user, std::string_view secret_key);

}  // namespace tarvelo::framework
