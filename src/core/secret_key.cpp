// Resolving, generating and storing the signing secret.
#include "core/secret_key.h"

#include <fstream>
#include <sstream>

#include "support/crypto.h"
#include "support/json_file.h"
#include "support/text.h"
#include "support/private_folders.h"

namespace tarvelo::core {
namespace fs = std::filesystem;

// Trims before measuring, so whitespace around the value does not count toward the 50 characters.
// The prefix and substring tests run on the lower-cased text, so "Replace-..." is refused as well
// as "replace-...".
bool is_safe_secret_key(std::string_view value) {
  std::string text = support::trim(value);
  if (text.size() < 50) return false;
  std::string lower = support::to_lower_ascii(text);
  if (lower.rfind("change-", 0) == 0 || lower.rfind("replace-", 0) == 0) return false;
  return lower.find("change-for-production") == std::string::npos;
}

// 50 bytes give 16 full groups of three (64 characters) plus 2 bytes (3 characters), so 67
// characters, which is above the 50 that is_safe_secret_key asks for.
std::string generate_secret_key() {
  return support::urlsafe_b64encode(support::random_bytes(50), /*padded=*/false);
}

std::optional<std::string> read_stored_secret_key(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::stringstream buffer;
  buffer << in.rdbuf();
  // An empty file is not an error here. It yields an empty string, which resolve_secret_key then
  // refuses as too short.
  if (in.bad()) return std::nullopt;
  return support::trim(buffer.str());
}

void write_stored_secret_key(const fs::path& path, const std::string& secret) {
  support::create_private_directories(path.parent_path());
  support::write_file_atomic(path, secret + "\n",
                             fs::perms::owner_read | fs::perms::owner_write);
}

std::string resolve_secret_key(const std::optional<std::string>& explicit_value, bool commercial,
                               const fs::path& config_dir) {
  if (explicit_value) {
    std::string value = support::trim(*explicit_value);
    // Outside commercial mode a short non-empty value is still taken. load_settings logs a warning
    // for it.
    if (commercial ? is_safe_secret_key(value) : !value.empty()) return value;
  }
  const fs::path file = config_dir / "secret.key";
  // A stored key that fails the check, such as a hand-edited short one, is not used. It is
  // overwritten by a newly generated key, in either mode.
  if (auto stored = read_stored_secret_key(file); stored && is_safe_secret_key(*stored)) {
    return *stored;
  }
  std::string secret = generate_secret_key();
  write_stored_secret_key(file, secret);
  return secret;
}

}  // namespace tarvelo::core
