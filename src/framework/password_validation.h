// The four password validators every new password passes: not too similar to
// the user's name, first name, last name or e-mail (when a user is given), at
// least 8 characters, not a commonly used password, not only digits.
//
// Messages are Latvian, in that order. Pure functions, thread-safe.
#pragma once

#include <filesystem>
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

// True for a password on the list of common passwords (compared case-folded,
// surrounding blanks ignored) or made of one character repeated. The list is
// the file `passwords/common-passwords.json` of the application folder (a JSON
// list of texts the build copies there), read once at first use; a missing
// or malformed file throws std::runtime_error, so no password passes unchecked.
bool is_common_password(std::string_view password);

// Where the list is read from (the application folder of an installed run);
// the next check reads it again. Call before serving.
void set_common_passwords_file(std::filesystem::path file);

}  // namespace tarvelo::framework
