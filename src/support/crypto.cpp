// libsodium wrappers.
#include "support/crypto.h"

#include <sodium.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <mutex>
#include <system_error>
#include <vector>

namespace tarvelo::support {
namespace {

// Initialised once per process; if sodium_init fails, every later call throws again.
void ensure_sodium() {
  // sodium_init is itself safe to call from several threads and repeatedly.
  static const bool ready = sodium_init() >= 0;
  if (!ready) throw CryptoError("libsodium could not be initialised");
}

// Argon2id cost for new hashes, read at each password_hash call. Existing hashes verify with the
// cost stored in their own string.
std::atomic<unsigned long long> g_opslimit{crypto_pwhash_OPSLIMIT_INTERACTIVE};
std::atomic<std::size_t> g_memlimit{crypto_pwhash_MEMLIMIT_INTERACTIVE};

// Each argon2id run takes its memory cost (64 MiB by default); at most three
// run at once, so a burst of logins cannot exhaust memory. The others wait
// their turn in arrival order, a ticket each: a flood of wrong passwords
// delays the right one by the checks queued before it, never for ever.
class HashingGate {
 public:
  void enter() {
    std::unique_lock lock(mutex_);
    // Tickets are handed out in call order.
    const std::uint64_t ticket = next_ticket_++;
    // With three slots, tickets 0, 1 and 2 pass at once, and ticket 3 waits until finished_
    // reaches 1.
    turn_.wait(lock, [&] { return ticket < finished_ + kSlots; });
  }
  void leave() {
    {
      std::lock_guard lock(mutex_);
      ++finished_;
    }
    // notify_all because each waiter checks its own ticket, and only the oldest ones can proceed.
    turn_.notify_all();
  }

 private:
  static constexpr std::uint64_t kSlots = 3;
  std::mutex mutex_;
  std::condition_variable turn_;
  std::uint64_t next_ticket_ = 0;
  std::uint64_t finished_ = 0;
};

HashingGate& hashing_gate() {
  static HashingGate gate;
  return gate;
}

// Holds a gate slot for its lifetime, so leave() runs even when hashing throws.
class HashingSlot {
 public:
  HashingSlot() { hashing_gate().enter(); }
  ~HashingSlot() { hashing_gate().leave(); }
  HashingSlot(const HashingSlot&) = delete;
  HashingSlot& operator=(const HashingSlot&) = delete;
};

const unsigned char* bytes_of(std::string_view s) {
  return reinterpret_cast<const unsigned char*>(s.data());
}

}  // namespace

std::string random_bytes(std::size_t count) {
  ensure_sodium();
  std::string out(count, '\0');
  randombytes_buf(out.data(), count);
  return out;
}

std::string urlsafe_b64encode(std::string_view bytes, bool padded) {
  ensure_sodium();
  int variant = padded ? sodium_base64_VARIANT_URLSAFE : sodium_base64_VARIANT_URLSAFE_NO_PADDING;
  // The encoded length includes a terminating NUL, which the resize below removes.
  std::string out(sodium_base64_encoded_len(bytes.size(), variant), '\0');
  sodium_bin2base64(out.data(), out.size(), bytes_of(bytes), bytes.size(), variant);
  out.resize(std::strlen(out.c_str()));
  return out;
}

std::optional<std::string> urlsafe_b64decode(std::string_view text) {
  ensure_sodium();
  // Padded text must be a whole number of quads; unpadded text cannot leave
  // a single character over.
  size_t pad = 0;
  while (pad < text.size() && pad < 2 && text[text.size() - 1 - pad] == '=') ++pad;
  // At most two trailing '=' count as padding. "QQ==" is accepted, while "QQ=" fails because its
  // length is not a multiple of four.
  if (pad > 0 && text.size() % 4 != 0) return std::nullopt;
  std::string_view body = text.substr(0, text.size() - pad);
  // A lone character left over after full quads cannot encode a whole byte.
  if (body.size() % 4 == 1) return std::nullopt;
  // Room for full quads plus up to three bytes, more than a two- or three-character tail decodes
  // to.
  std::string out(body.size() / 4 * 3 + 3, '\0');
  size_t len = 0;
  const char* end = nullptr;
  // The decoder stops at the first character outside the alphabet. Requiring the whole body
  // consumed rejects stray characters, including a '=' in the middle.
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), body.data(),
                        body.size(), nullptr, &len, &end,
                        sodium_base64_VARIANT_URLSAFE_NO_PADDING) != 0 ||
      end != body.data() + body.size())
    return std::nullopt;
  out.resize(len);
  return out;
}

std::string hex_encode(std::string_view bytes) {
  ensure_sodium();
  // bin2hex writes a terminating NUL, so one extra byte is reserved and then popped.
  std::string out(bytes.size() * 2 + 1, '\0');
  sodium_bin2hex(out.data(), out.size(), bytes_of(bytes), bytes.size());
  out.pop_back();
  return out;
}

std::string sha256_hex(std::string_view bytes) {
  ensure_sodium();
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, bytes_of(bytes), bytes.size());
  return hex_encode(std::string_view(reinterpret_cast<char*>(digest), sizeof digest));
}

std::string sha256_file_hex(const std::filesystem::path& path) {
  ensure_sodium();
  std::ifstream in(path, std::ios::binary);
  if (!in)
    throw std::filesystem::filesystem_error("cannot read file", path,
                                            std::error_code(errno, std::generic_category()));
  crypto_hash_sha256_state state;
  crypto_hash_sha256_init(&state);
  // Reads in 64 KiB chunks; the last short read sets eof and failbit, but its gcount bytes are
  // still hashed.
  std::vector<char> buffer(1 << 16);
  while (in) {
    in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    std::streamsize got = in.gcount();
    if (got > 0)
      crypto_hash_sha256_update(&state, reinterpret_cast<unsigned char*>(buffer.data()),
                                static_cast<unsigned long long>(got));
  }
  // bad() separates a real read error from the normal end of file.
  if (in.bad())
    throw std::filesystem::filesystem_error("error reading file", path,
                                            std::make_error_code(std::errc::io_error));
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256_final(&state, digest);
  return hex_encode(std::string_view(reinterpret_cast<char*>(digest), sizeof digest));
}

struct Sha256Stream::State {
  crypto_hash_sha256_state sha;
};

Sha256Stream::Sha256Stream() : state_(std::make_unique<State>()) {
  ensure_sodium();
  crypto_hash_sha256_init(&state_->sha);
}

Sha256Stream::~Sha256Stream() = default;

void Sha256Stream::update(std::string_view bytes) {
  crypto_hash_sha256_update(&state_->sha, bytes_of(bytes), bytes.size());
}

// Finalises the running state, producing the lowercase hex of the 32-byte digest.
std::string Sha256Stream::hex_digest() {
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256_final(&state_->sha, digest);
  return hex_encode(std::string_view(reinterpret_cast<char*>(digest), sizeof digest));
}

std::string hmac_sha256(std::string_view key, std::string_view message) {
  ensure_sodium();
  crypto_auth_hmacsha256_state state;
  crypto_auth_hmacsha256_init(&state, bytes_of(key), key.size());
  crypto_auth_hmacsha256_update(&state, bytes_of(message), message.size());
  std::string out(crypto_auth_hmacsha256_BYTES, '\0');
  crypto_auth_hmacsha256_final(&state, reinterpret_cast<unsigned char*>(out.data()));
  // Wipes the state, which holds key-derived data, before returning.
  sodium_memzero(&state, sizeof state);
  return out;
}

bool constant_time_equals(std::string_view a, std::string_view b) {
  ensure_sodium();
  // Lengths are compared openly; only the contents are compared in constant time, and two empty
  // inputs are equal.
  if (a.size() != b.size()) return false;
  if (a.empty()) return true;
  return sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

void set_password_hash_cost(unsigned long long opslimit, std::size_t memlimit) {
  // Values below libsodium's minimums are raised to them; the change affects only hashes made
  // afterwards.
  g_opslimit = std::max<unsigned long long>(opslimit, crypto_pwhash_OPSLIMIT_MIN);
  g_memlimit = std::max<std::size_t>(memlimit, crypto_pwhash_MEMLIMIT_MIN);
}

std::string password_hash(std::string_view password) {
  ensure_sodium();
  char out[crypto_pwhash_STRBYTES];
  // Waits for a gate slot before the memory-heavy hash starts.
  HashingSlot slot;
  if (crypto_pwhash_str_alg(out, password.data(), password.size(), g_opslimit.load(),
                            g_memlimit.load(), crypto_pwhash_ALG_ARGON2ID13) != 0)
    throw CryptoError("password hashing ran out of memory");
  return out;
}

bool password_verify(std::string_view hash, std::string_view password) {
  ensure_sodium();
  // libsodium wants a NUL-terminated hash that fits its buffer.
  if (hash.empty() || hash.size() >= crypto_pwhash_STRBYTES ||
      hash.find('\0') != std::string_view::npos)
    return false;
  // Copied so c_str() supplies the NUL that the earlier checks left room for.
  std::string terminated(hash);
  // The slot is taken only after the cheap format checks, so malformed hashes never queue.
  HashingSlot slot;
  return crypto_pwhash_str_verify(terminated.c_str(), password.data(), password.size()) == 0;
}

}  // namespace tarvelo::support
