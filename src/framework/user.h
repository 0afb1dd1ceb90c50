// User: an account of the framework's user system (table auth_user). Passwords
// are stored only as salted argon2id hashes. Functions to find, create and log
// in users are in framework/auth.h.
#pragma once

#include <cstdint>
#include <string>

namespace tarvelo::framework {

struct User {
  std::int64_t id = 0;
  std::string username;
  std::string password_hash;  // "$argon2id$..."; empty for no usable password
  std::string first_name;
  std::string last_name;
  std::string email;
  bool is_active = true;
  bool is_staff = false;
  bool is_superuser = false;
  std::string date_joined;  // UTC "YYYY-MM-DD HH:MM:SS"
  std::string last_login;   // UTC, empty when never logged in
};

}  // namespace tarvelo::framework
