// The password validators: similarity to the user's attributes, minimum
// length, common passwords (a published list of about 49,000, plus local
// ones), all digits.
#include "framework/password_validation.h"

#include <algorithm>
#include <cctype>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <unordered_set>

#include <nlohmann/json.hpp>

#include "support/json_file.h"
#include "support/text.h"

namespace tarvelo::framework {
namespace {

// Code points of UTF-8 text (an invalid byte counts as one unit of its own).
std::vector<char32_t> code_points(std::string_view text) {
  // Decodes by lead byte: 110xxxxx takes one following byte, 1110xxxx two and 11110xxx three. Any
  // other byte, or a lead byte whose following bytes would run past the end, is pushed as its raw
  // byte value.
  std::vector<char32_t> out;
  for (std::size_t i = 0; i < text.size();) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
    if (extra < 0 || i + extra >= text.size()) {
      out.push_back(c);
      ++i;
      continue;
    }
    // 0x3F >> extra keeps the lead byte's payload bits: 0x1F, 0x0F or 0x07. Each following byte
    // then adds its low six bits. Example: "ā" is C4 81, so cp = 0x04, then (0x04 << 6) | 0x01 =
    // 0x101.
    char32_t cp = extra == 0 ? c : c & (0x3F >> extra);
    for (int k = 1; k <= extra; ++k)
      cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    out.push_back(cp);
    i += extra + 1;
  }
  return out;
}

// 2 * (characters in common, counted with repeats) / (total length): an upper
// bound of how much two texts share, cheap to compute.
double similarity(const std::vector<char32_t>& a, const std::vector<char32_t>& b) {
  // Two empty texts count as identical, which also avoids dividing by zero. Otherwise a's
  // characters are counted as a multiset and each character of b uses up one match. Example:
  // "janis" against "janis1" gives common 5 and 2 * 5 / 11 ≈ 0.91.
  if (a.empty() && b.empty()) return 1.0;
  std::map<char32_t, int> counts;
  for (char32_t c : a) ++counts[c];
  int common = 0;
  for (char32_t c : b) {
    auto it = counts.find(c);
    if (it != counts.end() && it->second > 0) {
      --it->second;
      ++common;
    }
  }
  return 2.0 * common / static_cast<double>(a.size() + b.size());
}

bool is_word_char(char c) {
  // Bytes from 0x80 up count as word characters, so multi-byte UTF-8 letters stay inside one
  // piece; isalnum sees only the byte value.
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_' ||
         static_cast<unsigned char>(c) >= 0x80;
}

// The value, and its pieces between runs of non-word characters.
std::vector<std::string> value_parts(const std::string& value) {
  std::vector<std::string> parts;
  std::string current;
  for (char c : value) {
    if (is_word_char(c)) {
      current += c;
    } else {
      parts.push_back(current);
      current.clear();
    }
  }
  parts.push_back(current);
  parts.push_back(value);
  return parts;
}

// Passwords common here besides the published list.
const char* const kLocalCommonPasswords[] = {
    "parole",   "parole1",   "parole12",   "parole123",     "parole1234",  "parole12345",
    "latvija",  "latvija1",  "latvija123", "riga",          "riga123",     "rigarīga",
    "saule",    "mīlestība", "password1",  "password12",    "password123", "passw0rd",
    "p@ssw0rd", "admin",     "admin123",   "administrator", "qwerty123",   "tarvelo"};

// The published list, read at its first use from the application folder.
struct CommonPasswordList {
  // Guards both `file` and `words`.
  std::mutex mu;
  // The macro and the literal are concatenated at compile time into one path text.
  std::filesystem::path file = TARVELO_SOURCE_APP_DIR "/passwords/common-passwords.json";
  // Null until the first check and again after set_common_passwords_file. Handing out a shared_ptr
  // lets a caller keep using a set even after it has been replaced.
  std::shared_ptr<const std::unordered_set<std::string>> words;
};

CommonPasswordList& common_list() {
  // A function-local static is initialised once, even with concurrent first calls.
  static CommonPasswordList list;
  return list;
}

std::shared_ptr<const std::unordered_set<std::string>> load_words(
    const std::filesystem::path& file) {
  // A missing file, a value that is not an array and an empty array all throw. Entries that are
  // not strings are skipped. The others are stored case-folded so they match the case-folded
  // password.
  std::optional<nlohmann::ordered_json> list = support::read_json_value(file);
  if (!list || !list->is_array() || list->empty())
    throw std::runtime_error("The common-password list " + file.string() +
                             " is missing or not a list of texts");
  auto words = std::make_shared<std::unordered_set<std::string>>();
  words->reserve(list->size());
  for (const auto& word : *list)
    if (word.is_string()) words->insert(support::casefold(word.get<std::string>()));
  return words;
}

std::shared_ptr<const std::unordered_set<std::string>> common_words() {
  CommonPasswordList& list = common_list();
  // The lock is held across the load, so concurrent first callers read the file only once. The
  // returned pointer stays usable after the lock is released.
  std::lock_guard lock(list.mu);
  if (!list.words) list.words = load_words(list.file);
  return list.words;
}

// One character over and over (eight blanks, "aaaaaaaa") is as guessable as
// any listed password.
bool is_one_repeated_character(const std::vector<char32_t>& points) {
  // An empty password does not count as one repeated character.
  return !points.empty() &&
         std::all_of(points.begin(), points.end(), [&](char32_t c) { return c == points.front(); });
}

}  // namespace

void set_common_passwords_file(std::filesystem::path file) {
  CommonPasswordList& list = common_list();
  std::lock_guard lock(list.mu);
  list.file = std::move(file);
  // Dropping the loaded set makes the next common_words call read the new file.
  list.words.reset();
}

bool is_common_password(std::string_view password) {
  // The repeat check sees the untrimmed text. The list checks use the trimmed, case-folded text.
  // Because the local list is checked first, a local match never loads the file.
  if (is_one_repeated_character(code_points(password))) return true;
  std::string lowered = support::casefold(support::trim(password));
  if (std::any_of(std::begin(kLocalCommonPasswords), std::end(kLocalCommonPasswords),
                  [&](const char* p) { return lowered == p; }))
    return true;
  return common_words()->count(lowered) > 0;
}

std::vector<std::string> validate_password(std::string_view password,
                                           const PasswordUserAttributes* user) {
  std::vector<std::string> errors;
  if (user) {
    // Case-folded once and decoded to code points, so it matches the case-folded attribute parts.
    const std::vector<char32_t> pw = code_points(support::casefold(password));
    const std::pair<const std::string*, const char*> attributes[] = {
        {&user->username, "Parole ir pārāk līdzīga lietotājvārdam."},
        {&user->first_name, "Parole ir pārāk līdzīga vārdam."},
        {&user->last_name, "Parole ir pārāk līdzīga uzvārdam."},
        {&user->email, "Parole ir pārāk līdzīga e-pasta adresei."},
    };
    // Attributes are tried in the order username, first name, last name, e-mail. The first similar
    // one adds its message and stops the loop, so at most one similarity message appears.
    for (const auto& [value, message] : attributes) {
      if (value->empty()) continue;
      bool similar = false;
      for (const std::string& part : value_parts(support::casefold(*value))) {
        if (part.empty()) continue;
        if (similarity(pw, code_points(part)) >= kMaximumPasswordSimilarity) {
          similar = true;
          break;
        }
      }
      if (similar) {
        errors.emplace_back(message);
        break;
      }
    }
  }
  // Length counts code points, not bytes: "mīlestība" is 9 characters although it is 11 bytes.
  if (code_points(password).size() < kMinimumPasswordLength)
    errors.push_back("Šī parole ir pārāk īsa. Tajā jābūt vismaz " +
                     std::to_string(kMinimumPasswordLength) + " rakstzīmēm.");
  // Validators do not stop each other, so "1111" gets the short, common and all-digits messages
  // together.
  if (is_common_password(password)) errors.emplace_back("Šī parole ir pārāk bieži lietota.");
  if (support::is_all_digits(password)) errors.emplace_back("Šī parole sastāv tikai no cipariem.");
  return errors;
}

}  // namespace tarvelo::framework
