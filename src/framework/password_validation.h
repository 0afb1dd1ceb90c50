// The four password validators every new password passes: not too similar to
// the user's name, first name, last name or e-mail (when a user is given), at
// least 8 characters, not a commonly used password, not only digits.
//
// Messages are Latvian, in that order. Pure functions, thread-safe.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tarvelo::framework {

struct PasswordUserAttributes {
  std::string username;
  std::string first_name;
  std::string last_name;
  std::string email;
};

inline constexpr std::size_t kMinimumPasswordLength = 8;
inline constexpr double kMaximumPasswordSimilarity = 0.7;

// Every message of a failed validator; empty when the password passes all.
// `user` null skips the similarity check (nobody to compare with).
std::vector<std::string> validate_password(std::string_view password,
                                           const PasswordUserAttributes* user = nullptr);

// True for a password on the built-in list of common passwords (compared in
// lower case, surrounding blanks ignored).
bool is_common_password(std::string_view password);

}  // namespace tarvelo::framework
