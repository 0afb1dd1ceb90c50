// UTC time stamp texts.
#include "framework/timestamps.h"

#include <cstdio>

#include "support/clock.h"

namespace tarvelo::framework {

std::string utc_timestamp_text(std::chrono::system_clock::time_point when) {
  // Flooring drops fractions toward the earlier second, before the epoch too, so the text never
  // shows a later second than `when`.
  auto secs = std::chrono::floor<std::chrono::seconds>(when);
  auto day = std::chrono::floor<std::chrono::days>(secs);
  std::chrono::year_month_day ymd{day};
  std::chrono::hh_mm_ss hms{secs - day};
  char buf[32];
  // The buffer is more than enough for the 19 characters of a four-digit year; the fields are
  // zero-padded to fixed widths.
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02u %02ld:%02ld:%02ld", static_cast<int>(ymd.year()),
                static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                static_cast<long>(hms.hours().count()), static_cast<long>(hms.minutes().count()),
                static_cast<long>(hms.seconds().count()));
  return buf;
}

std::optional<std::chrono::sys_seconds> parse_utc_timestamp_text(std::string_view text) {
  // Only the exact 19-character layout is accepted, with a blank or 'T' at index 10 and colons at
  // 13 and 16.
  if (text.size() != 19 || (text[10] != ' ' && text[10] != 'T') || text[13] != ':' ||
      text[16] != ':')
    return std::nullopt;
  auto day = support::parse_iso_date(text.substr(0, 10));
  if (!day) return std::nullopt;
  int parts[3] = {0, 0, 0};
  for (int i = 0; i < 3; ++i) {
    // Each pass reads two digits at offsets 11, 14 and 17; "07:05:09" gives 7, 5 and 9.
    char a = text[11 + i * 3], b = text[12 + i * 3];
    if (a < '0' || a > '9' || b < '0' || b > '9') return std::nullopt;
    parts[i] = (a - '0') * 10 + (b - '0');
  }
  // Hour 24 and a leap second 60 are rejected.
  if (parts[0] > 23 || parts[1] > 59 || parts[2] > 59) return std::nullopt;
  return std::chrono::sys_days(*day) + std::chrono::hours(parts[0]) +
         std::chrono::minutes(parts[1]) + std::chrono::seconds(parts[2]);
}

}  // namespace tarvelo::framework
