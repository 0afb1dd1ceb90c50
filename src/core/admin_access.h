// Administrator access: the admin-surface switch, the client address, and the
// lockout of an address after repeated wrong access codes.
//
// The surface (the administration site and its access-code page) is on only
// when ADMIN_ACCESS_CODE is set and the run is not an explicit commercial run.
// An address with ADMIN_ACCESS_MAX_FAILURES failed tries within
// ADMIN_ACCESS_WINDOW is blocked; successes do not reset the count.
//
// Database functions use this thread's connection. Errors: db::DatabaseError.
// Thread-safe.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/data_home.h"

namespace tarvelo::framework {
struct Request;
}

namespace tarvelo::core {

inline constexpr std::chrono::minutes ADMIN_ACCESS_WINDOW{15};
inline constexpr int ADMIN_ACCESS_MAX_FAILURES = 5;

// A row of core_adminaccessattempt ("Admin access attempt").
struct AdminAccessAttempt {
  std::int64_t id = 0;
  std::string ip_address;
  std::string created_at;  // UTC "YYYY-MM-DD HH:MM:SS"
  bool success = false;

  // "<address> success|failed <created_at>".
  std::string to_string() const;
};

// The peer address of the connection; "127.0.0.1" when the request has none.
// Forwarding headers are ignored (no proxy stands in front of the server).
std::string get_client_ip(const framework::Request& request);

bool is_admin_access_blocked(std::string_view ip_address,
                             std::optional<std::chrono::system_clock::time_point> now = {});
void record_admin_access_attempt(std::string_view ip_address, bool success);
// The attempts of an address, newest first.
std::vector<AdminAccessAttempt> admin_access_attempts(std::string_view ip_address);

// APP_BUILD_CHANNEL when set and not empty, else the packaged marker's value
// when not empty, normalised, is `commercial`; false when neither is given.
bool is_explicit_commercial_runtime(const Environment* env = nullptr);
// ADMIN_ACCESS_CODE (of the installed settings) is not empty and the run is
// not explicitly commercial.
bool is_admin_surface_enabled();

// Whether the typed code (trimmed) is the configured one, compared in constant
// time (both sides are hashed first, so not even the length shows). An empty
// configured code matches nothing.
bool admin_access_code_matches(std::string_view typed, std::string_view configured);

}  // namespace tarvelo::core
