// Parse rules for environment values, and the `.env` reader.
#include "core/env.h"

#include <cstdlib>
#include <fstream>

#include "support/text.h"

namespace tarvelo::core {

std::string env(const std::string& name, const std::string& fallback,
                const Environment* environment) {
  // Only an unset variable takes the fallback; one set to the empty text returns "" as it stands.
  return env_value(environment, name).value_or(fallback);
}

bool is_true_text(const std::string& value) {
  std::string v = support::to_lower_ascii(support::trim(value));
  return v == "1" || v == "on" || v == "yes" || v == "true";
}

bool env_bool(const std::string& name, bool fallback, const Environment* environment) {
  auto value = env_value(environment, name);
  return value ? is_true_text(*value) : fallback;
}

long long env_int(const std::string& name, long long fallback, const Environment* environment) {
  auto value = env_value(environment, name);
  if (!value) return fallback;
  std::string text = support::trim(*value);
  // One leading sign is allowed, so the digit check starts after it: " -42 " trims to "-42", start
  // is 1, and stoll gives -42.
  size_t start = (!text.empty() && (text[0] == '-' || text[0] == '+')) ? 1 : 0;
  // A bare sign, or an empty value, has no digits and ends as ConfigurationError rather than the
  // fallback.
  bool digits = text.size() > start;
  for (size_t i = start; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') digits = false;
  }
  if (digits) {
    try {
      // A digit string too big for long long makes stoll throw out_of_range, which falls through
      // to the same ConfigurationError.
      return std::stoll(text);
    } catch (const std::out_of_range&) {
    }
  }
  throw ConfigurationError(name + " must be an integer.");
}

std::vector<std::string> env_list(const std::string& name, const std::vector<std::string>& fallback,
                                  const Environment* environment) {
  auto value = env_value(environment, name);
  // Unlike env, an empty value takes the fallback here, while a value of only commas and blanks
  // gives an empty list.
  if (!value || value->empty()) return fallback;
  std::vector<std::string> items;
  for (const std::string& item : support::split(*value, ',')) {
    std::string trimmed = support::trim(item);
    if (!trimmed.empty()) items.push_back(trimmed);
  }
  return items;
}

void load_dotenv(const std::filesystem::path& file) {
  std::ifstream in(file);
  if (!in) return;
  std::string line;
  while (std::getline(in, line)) {
    std::string text = support::trim(line);
    if (text.empty() || text[0] == '#') continue;
    if (text.rfind("export ", 0) == 0) text = support::trim(text.substr(7));
    auto eq = text.find('=');
    if (eq == std::string::npos) continue;
    std::string key = support::trim(text.substr(0, eq));
    std::string value = support::trim(text.substr(eq + 1));
    // A quoted value keeps everything inside the quotes, " #" included; an unquoted "a #note"
    // becomes "a", while "a#b" stays whole.
    if (value.size() >= 2 && (value[0] == '"' || value[0] == '\'') && value.back() == value[0]) {
      value = value.substr(1, value.size() - 2);
    } else if (auto hash = value.find(" #"); hash != std::string::npos) {
      value = support::trim(value.substr(0, hash));
    }
    if (key.empty()) continue;
    // With overwrite 0 the process environment wins, and a key repeated in the file keeps its
    // first value.
    setenv(key.c_str(), value.c_str(), /*overwrite=*/0);
  }
}

}  // namespace tarvelo::core
