// The password validators: similarity to the user's attributes, minimum
// length, common passwords, all digits.
#include "framework/password_validation.h"

#include <algorithm>
#include <cctype>
#include <iterator>
#include <map>

#include "support/text.h"

namespace tarvelo::framework {
namespace {

// Code points of UTF-8 text (an invalid byte counts as one unit of its own).
std::vector<char32_t> code_points(std::string_view text) {
  std::vector<char32_t> out;
  for (std::size_t i = 0; i < text.size();) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
    if (extra < 0 || i + extra >= text.size()) {
      out.push_back(c);
      ++i;
      continue;
    }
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

const char* const kCommonPasswords[] = {
    "123456",     "password", "12345678",   "qwerty",   "123456789", "12345",    "1234",
    "111111",     "1234567",  "dragon",     "123123",   "baseball",  "abc123",   "football",
    "monkey",     "letmein",  "696969",     "shadow",   "master",    "666666",   "qwertyuiop",
    "123321",     "mustang",  "1234567890", "michael",  "654321",    "superman", "1qaz2wsx",
    "7777777",    "121212",   "000000",     "qazwsx",   "123qwe",    "killer",   "trustno1",
    "jordan",     "jennifer", "zxcvbnm",    "asdfgh",   "hunter",    "buster",   "soccer",
    "harley",     "batman",   "andrew",     "tigger",   "sunshine",  "iloveyou", "2000",
    "charlie",    "robert",   "thomas",     "hockey",   "ranger",    "daniel",   "starwars",
    "klaster",    "112233",   "george",     "computer", "michelle",  "jessica",  "pepper",
    "1111",       "zxcvbn",   "555555",     "11111111", "131313",    "freedom",  "777777",
    "pass",       "maggie",   "159753",     "aaaaaa",   "ginger",    "princess", "joshua",
    "cheese",     "amanda",   "summer",     "love",     "ashley",    "nicole",   "chelsea",
    "biteme",     "matthew",  "access",     "yankees",  "987654321", "dallas",   "austin",
    "thunder",    "taylor",   "matrix",     "william",  "corvette",  "hello",    "martin",
    "heather",    "secret",   "merlin",     "diamond",  "1234qwer",  "gfhjkm",   "hammer",
    "silver",     "222222",   "88888888",   "anthony",  "justin",    "test",     "bailey",
    "q1w2e3r4t5", "patrick",  "internet",   "scooter",  "orange",    "11111",    "golfer",
    "cookie",     "richard",  "samantha",   "bigdog",   "guitar",    "jackson",  "whatever",
    "mickey",     "chicken",  "sparky",     "snoopy",   "maverick",  "phoenix",  "camaro",
    "peanut",     "morgan",   "welcome",    "falcon",   "cowboy",    "ferrari",  "samsung",
    "andrea",     "smokey",   "steelers",   "joseph",   "mercedes",  "dakota",   "arsenal",
    "eagles",     "melissa",  "boomer",     "booboo",   "spider",    "nascar",   "monster",
    "tigers",     "yellow",   "xxxxxx",     "123123123"};

// Passwords common here besides the international list.
const char* const kLocalCommonPasswords[] = {
    "parole",   "parole1",   "parole12",   "parole123",     "parole1234",  "parole12345",
    "latvija",  "latvija1",  "latvija123", "riga",          "riga123",     "rigarīga",
    "saule",    "mīlestība", "password1",  "password12",    "password123", "passw0rd",
    "p@ssw0rd", "admin",     "admin123",   "administrator", "qwerty123",   "tarvelo"};

}  // namespace

bool is_common_password(std::string_view password) {
  std::string lowered = support::casefold(support::trim(password));
  auto matches = [&](const char* p) { return lowered == p; };
  return std::any_of(std::begin(kCommonPasswords), std::end(kCommonPasswords), matches) ||
         std::any_of(std::begin(kLocalCommonPasswords), std::end(kLocalCommonPasswords), matches);
}

std::vector<std::string> validate_password(std::string_view password,
                                           const PasswordUserAttributes* user) {
  std::vector<std::string> errors;
  if (user) {
    const std::vector<char32_t> pw = code_points(support::casefold(password));
    const std::pair<const std::string*, const char*> attributes[] = {
        {&user->username, "Parole ir pārāk līdzīga lietotājvārdam."},
        {&user->first_name, "Parole ir pārāk līdzīga vārdam."},
        {&user->last_name, "Parole ir pārāk līdzīga uzvārdam."},
        {&user->email, "Parole ir pārāk līdzīga e-pasta adresei."},
    };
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
  if (code_points(password).size() < kMinimumPasswordLength)
    errors.push_back("Šī parole ir pārāk īsa. Tajā jābūt vismaz " +
                     std::to_string(kMinimumPasswordLength) + " rakstzīmēm.");
  if (is_common_password(password)) errors.emplace_back("Šī parole ir pārāk bieži lietota.");
  if (!password.empty() &&
      std::all_of(password.begin(), password.end(), [](char c) { return c >= '0' && c <= '9'; }))
    errors.emplace_back("Šī parole sastāv tikai no cipariem.");
  return errors;
}

}  // namespace tarvelo::framework
