// Cryptographic helpers over libsodium: random bytes, URL-safe Base64,
// SHA-256, HMAC-SHA256, constant-time comparison and argon2id password hashes.
//
// Strings hold raw bytes unless a name says hex or Base64. libsodium is
// initialised once on first use (thread-safe). Every function may be called
// from any thread. Errors: CryptoError when libsodium cannot start or runs
// out of memory; sha256_file_hex throws std::filesystem::filesystem_error
// for a file it cannot read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tarvelo::support {

class CryptoError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// `count` bytes from the system's cryptographically strong source.
std::string random_bytes(std::size_t count);

// URL-safe alphabet ('-', '_'); unpadded unless asked: 50 bytes give 67
// characters unpadded.
std::string urlsafe_b64encode(std::string_view bytes, bool padded = false);
// Accepts padded and unpadded text; no value for anything else (other
// characters, white space, a bad length).
std::optional<std::string> urlsafe_b64decode(std::string_view text);

// Lower-case hex of the bytes.
std::string hex_encode(std::string_view bytes);

// Lower-case hex of the SHA-256 of the bytes / of the file's content (read in
// pieces, any size).
std::string sha256_hex(std::string_view bytes);
std::string sha256_file_hex(const std::filesystem::path& path);

// SHA-256 over bytes handed in pieces, for content that is never held whole.
// One object per stream, used by one thread at a time.
class Sha256Stream {
 public:
  Sha256Stream();
  ~Sha256Stream();
  Sha256Stream(const Sha256Stream&) = delete;
  Sha256Stream& operator=(const Sha256Stream&) = delete;

  void update(std::string_view bytes);
  // Lower-case hex of the digest of everything so far; call once, at the end.
  std::string hex_digest();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// Raw 32-byte HMAC-SHA256; the key may have any length.
std::string hmac_sha256(std::string_view key, std::string_view message);

// Compares without a timing difference that depends on where the contents
// differ (a length difference answers at once).
bool constant_time_equals(std::string_view a, std::string_view b);

// Cost of new password hashes (argon2id); defaults to libsodium's
// "interactive" limits. Clamped to libsodium's minimum; tests may set that.
void set_password_hash_cost(unsigned long long opslimit, std::size_t memlimit);
// A self-describing "$argon2id$..." text with its own random salt. At most
// two hashes (of this and password_verify together) are computed at a time in
// the process; further callers wait for a free turn.
std::string password_hash(std::string_view password);
// True when `password` matches `hash`; false for a malformed hash. Shares the
// two turns of password_hash.
bool password_verify(std::string_view hash, std::string_view password);

}  // namespace tarvelo::support
