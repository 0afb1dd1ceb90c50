// The admin-surface switch and the access-code lockout.
#include "core/admin_access.h"

#include "core/build_channel.h"
#include "core/settings.h"
#include "db/database.h"
#include "framework/request.h"
#include "framework/timestamps.h"
#include "support/clock.h"
#include "support/crypto.h"
#include "support/text.h"

namespace tarvelo::core {

std::string AdminAccessAttempt::to_string() const {
  return ip_address + (success ? " success " : " failed ") + created_at;
}

std::string get_client_ip(const framework::Request& request) {
  return request.remote_addr.empty() ? std::string("127.0.0.1") : request.remote_addr;
}

bool is_admin_access_blocked(std::string_view ip_address,
                             std::optional<std::chrono::system_clock::time_point> now) {
  // The window starts ADMIN_ACCESS_WINDOW before `now`, which defaults to the current UTC time.
  // created_at is compared as text, and its fixed-width "YYYY-MM-DD HH:MM:SS" form makes text
  // order match time order. With now at 12:20 the window starts at 12:05, and five failures since
  // then block the address.
  auto since = now.value_or(support::now_utc()) - ADMIN_ACCESS_WINDOW;
  auto row = db::connection().query_one(
      "SELECT COUNT(*) FROM core_adminaccessattempt "
      "WHERE ip_address = ? AND success = 0 AND created_at >= ?",
      ip_address, framework::utc_timestamp_text(since));
  // A missing row counts as not blocked.
  return row && row->get_int(0) >= ADMIN_ACCESS_MAX_FAILURES;
}

void record_admin_access_attempt(std::string_view ip_address, bool success) {
  // Successes are recorded too, but the lockout counts only rows with success = 0.
  db::connection().execute(
      "INSERT INTO core_adminaccessattempt (ip_address, created_at, success) VALUES (?, ?, ?)",
      ip_address, framework::utc_timestamp_text(support::now_utc()), success);
}

std::vector<AdminAccessAttempt> admin_access_attempts(std::string_view ip_address) {
  std::vector<AdminAccessAttempt> out;
  // id breaks ties between attempts made within the same second.
  for (const db::Row& row : db::connection().query(
           "SELECT id, ip_address, created_at, success FROM core_adminaccessattempt "
           "WHERE ip_address = ? ORDER BY created_at DESC, id DESC",
           ip_address)) {
    out.push_back({row.get_int(0), row.get_text(1), row.get_text(2), row.get_bool(3)});
  }
  return out;
}

bool is_explicit_commercial_runtime(const Environment* env) {
  // A non-empty APP_BUILD_CHANNEL decides alone: any other value gives false even when the
  // packaged marker says commercial.
  if (auto channel = env_value(env, "APP_BUILD_CHANNEL"); channel && !channel->empty())
    return normalize_build_channel(*channel) == COMMERCIAL_CHANNEL;
  if (auto marker = read_packaged_build_channel(); marker && !marker->empty())
    return normalize_build_channel(*marker) == COMMERCIAL_CHANNEL;
  return false;
}

bool is_admin_surface_enabled() {
  return !settings().admin_access_code.empty() && !is_explicit_commercial_runtime();
}

// Both sides go through HMAC-SHA256 with a fixed key, and the equal-length digests are compared in
// constant time. Only the typed side is trimmed.
bool admin_access_code_matches(std::string_view typed, std::string_view configured) {
  if (configured.empty()) return false;
  const std::string key = "tarvelo-admin-access";
  return support::constant_time_equals(support::hmac_sha256(key, support::trim(typed)),
                                       support::hmac_sha256(key, configured));
}

}  // namespace tarvelo::core
