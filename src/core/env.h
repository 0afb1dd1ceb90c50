// Parse rules for environment values, and the optional `.env` file.
//
// A variable set to the empty text counts as set unless a rule says otherwise.
// A malformed integer is a ConfigurationError naming the variable.
#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/data_home.h"

namespace tarvelo::core {

// A setting that stops the start of the server or a command.
class ConfigurationError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Plain text: the value unchanged, `fallback` when unset.
std::string env(const std::string& name, const std::string& fallback = {},
                const Environment* environment = nullptr);

// Switch: unset gives `fallback`; otherwise true for 1, on, yes, true (any case, trimmed).
bool env_bool(const std::string& name, bool fallback, const Environment* environment = nullptr);

// The switch rule applied to a text.
bool is_true_text(const std::string& value);

// Integer: unset gives `fallback`; otherwise a decimal integer (blanks allowed) or
// ConfigurationError "<NAME> must be an integer.".
long long env_int(const std::string& name, long long fallback,
                  const Environment* environment = nullptr);

// List: unset or empty gives `fallback`; otherwise comma-separated, items trimmed,
// empty items dropped.
std::vector<std::string> env_list(const std::string& name, const std::vector<std::string>& fallback,
                                  const Environment* environment = nullptr);

// Loads KEY=VALUE lines of a `.env` file into the process environment; variables
// already set keep their values. A missing file is no error. Lines may start with
// `export `; `#` starts a comment; values may be quoted with ' or ".
void load_dotenv(const std::filesystem::path& file);

}  // namespace tarvelo::core
