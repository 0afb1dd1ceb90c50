// The in-memory store of recovery codes waiting to be shown.
#include "invoice_system/pending_recovery_codes.h"

#include <chrono>
#include <map>
#include <mutex>

#include "support/clock.h"
#include "support/crypto.h"

namespace tarvelo::invoice_system {
namespace {

// Counted from the moment a code is kept; after it a take returns nothing.
constexpr std::chrono::hours kLifetime{1};

struct Pending {
  std::string code;
  std::chrono::system_clock::time_point expires;
};

// Both statics are built on first use, and every touch of store() below happens while this mutex
// is held.
std::mutex& store_mutex() {
  static std::mutex mu;
  return mu;
}

// std::less<> lets find() look up a std::string_view handle without building a std::string.
std::map<std::string, Pending, std::less<>>& store() {
  static std::map<std::string, Pending, std::less<>> pending;
  return pending;
}

}  // namespace

// The handle is 32 random bytes in URL-safe base64. Expired entries are swept on each keep, so the
// map holds only codes kept within the last hour.
std::string keep_recovery_code_for_display(std::string code) {
  std::string handle = support::urlsafe_b64encode(support::random_bytes(32));
  auto now = support::now_utc();
  std::lock_guard<std::mutex> lock(store_mutex());
  auto& pending = store();
  std::erase_if(pending, [now](const auto& entry) { return entry.second.expires <= now; });
  pending[handle] = Pending{std::move(code), now + kLifetime};
  return handle;
}

std::optional<std::string> take_recovery_code_for_display(std::string_view handle) {
  std::lock_guard<std::mutex> lock(store_mutex());
  auto& pending = store();
  auto it = pending.find(handle);
  if (it == pending.end()) return std::nullopt;
  // The entry is erased before its expiry is checked, so an expired handle is dropped as well, and
  // a second take of any handle finds nothing.
  Pending entry = std::move(it->second);
  pending.erase(it);
  if (entry.expires <= support::now_utc()) return std::nullopt;
  return std::move(entry.code);
}

}  // namespace tarvelo::invoice_system
