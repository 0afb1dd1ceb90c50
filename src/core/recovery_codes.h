// Local recovery codes: one per user, kept only as a salted password hash. A
// code is shown once when it is made (first run, each password reset), stays
// valid until it is used, and a used code is refused.
//
// Database functions use this thread's connection (db::connection()), so they
// join a WriteTransaction the caller holds. Errors: db::DatabaseError.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "framework/user.h"

namespace tarvelo::core {

// A row of core_localrecoverycode ("Lokālais paroles atjaunošanas kods").
struct LocalRecoveryCode {
  std::int64_t id = 0;  // 0 until saved
  std::int64_t user_id = 0;
  std::string code_hash;
  std::string created_at;  // UTC "YYYY-MM-DD HH:MM:SS"
  std::string updated_at;
  std::optional<std::string> used_at;  // none: not used yet

  // Stores the hash of `plain` and forgets any use; does not save.
  void set_code(std::string_view plain);
  // True only for a non-empty code that matches and has not been used.
  bool verify(std::string_view plain) const;
  // Sets used_at to now and saves used_at and updated_at only.
  void mark_used();
  // Inserts or updates the row (updated_at set to now).
  void save();
};

// The user's row, or none.
std::optional<LocalRecoveryCode> find_recovery_code(std::int64_t user_id);

// 32 random bytes as unpadded URL-safe Base64: 43 characters.
std::string generate_recovery_code();

// Gives the user a new code (replacing the old one) and returns it in plain.
// The caller shows it once and never stores or logs it.
std::string create_or_rotate_recovery_code(const framework::User& user);

// The first user (lowest id) whose name equals the trimmed name ignoring case;
// none for an empty name.
std::optional<framework::User> get_user_for_recovery(std::string_view username);

}  // namespace tarvelo::core
