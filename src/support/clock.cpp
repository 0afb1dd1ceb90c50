// The process-wide clock and the calendar helpers built on it.
#include "support/clock.h"

#include <cstdio>
#include <ctime>
#include <stdexcept>

#include <date/date.h>
#include <date/tz.h>

namespace tarvelo::support {
namespace {

using std::chrono::system_clock;

// Function-local statics are created on first use, so the clock works even when called during
// other static initialisation.
std::mutex& clock_mutex() {
  static std::mutex mu;
  return mu;
}

// Starts as the system clock; guarded by clock_mutex.
std::shared_ptr<Clock>& clock_slot() {
  static std::shared_ptr<Clock> clock = std::make_shared<SystemClock>();
  return clock;
}

// Looked up once; the date library throws if its time zone database lacks the zone.
const date::time_zone* riga_zone() {
  static const date::time_zone* zone = date::locate_zone("Europe/Riga");
  return zone;
}

// Splits a local wall-clock reading (microseconds since the local epoch).
LocalDateTime split_local(std::chrono::microseconds since_epoch, std::chrono::seconds offset) {
  using namespace std::chrono;
  // Floor rounds toward minus infinity, so a reading 1 µs before the epoch lands on the previous
  // day at 23:59:59.999999, not on day 0.
  auto day = floor<days>(since_epoch);
  auto in_day = since_epoch - day;
  LocalDateTime out;
  out.date = year_month_day{sys_days{day}};
  out.hour = static_cast<int>(duration_cast<hours>(in_day).count());
  out.minute = static_cast<int>(duration_cast<minutes>(in_day % hours{1}).count());
  out.second = static_cast<int>(duration_cast<seconds>(in_day % minutes{1}).count());
  out.microsecond = static_cast<int>((in_day % seconds{1}).count());
  out.utc_offset = offset;
  return out;
}

}  // namespace

system_clock::time_point SystemClock::now_utc() const { return system_clock::now(); }

// Locked so a test can move the clock while other threads read it.
system_clock::time_point FixedClock::now_utc() const {
  std::lock_guard lock(mu_);
  return now_;
}

void FixedClock::set(system_clock::time_point now) {
  std::lock_guard lock(mu_);
  now_ = now;
}

void FixedClock::advance(system_clock::duration by) {
  std::lock_guard lock(mu_);
  now_ += by;
}

void set_clock_for_tests(std::shared_ptr<Clock> clock) {
  // A null argument means the system clock, which keeps the slot from ever being null.
  if (!clock) clock = std::make_shared<SystemClock>();
  std::lock_guard lock(clock_mutex());
  clock_slot() = std::move(clock);
}

void reset_clock() { set_clock_for_tests(nullptr); }

// Returns a copy made under the lock, so a concurrent swap cannot destroy the clock while the
// caller is using it.
std::shared_ptr<Clock> current_clock() {
  std::lock_guard lock(clock_mutex());
  return clock_slot();
}

system_clock::time_point now_utc() { return current_clock()->now_utc(); }

std::chrono::year_month_day riga_today() { return riga_date(now_utc()); }
std::chrono::year_month_day utc_today() { return utc_date(now_utc()); }
std::chrono::year_month_day local_today() { return process_local_time(now_utc()).date; }

std::chrono::year_month_day utc_date(system_clock::time_point when) {
  return std::chrono::year_month_day{std::chrono::floor<std::chrono::days>(when)};
}

std::chrono::year_month_day riga_date(system_clock::time_point when) {
  return riga_local_time(when).date;
}

LocalDateTime riga_local_time(system_clock::time_point when) {
  auto us = std::chrono::floor<std::chrono::microseconds>(when);
  auto info =
      riga_zone()->get_info(date::sys_time<std::chrono::microseconds>{us.time_since_epoch()});
  // The offset is the one in force at that UTC instant, so daylight time is honoured: 22:30 UTC at
  // +3 h reads 01:30 on the next day.
  return split_local(us.time_since_epoch() + info.offset, info.offset);
}

LocalDateTime process_local_time(system_clock::time_point when) {
  auto us = std::chrono::floor<std::chrono::microseconds>(when);
  auto secs = std::chrono::floor<std::chrono::seconds>(us);
  // localtime_r works on whole seconds; the microseconds are added back from us below.
  std::time_t t = system_clock::to_time_t(system_clock::time_point{secs.time_since_epoch()});
  std::tm tm{};
  localtime_r(&t, &tm);
  // tm_gmtoff is the process time zone's offset east of UTC at that second.
  std::chrono::seconds offset{tm.tm_gmtoff};
  return split_local(us.time_since_epoch() + offset, offset);
}

std::string format_iso_date(std::chrono::year_month_day d) {
  int y = static_cast<int>(d.year());
  // The year range keeps the output at exactly four year digits, for example "0042-01-09".
  if (!d.ok() || y < 0 || y > 9999) throw std::invalid_argument("not a printable calendar date");
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02u", y, static_cast<unsigned>(d.month()),
                static_cast<unsigned>(d.day()));
  return buf;
}

std::optional<std::chrono::year_month_day> parse_iso_date(std::string_view s) {
  // Only the exact 10-character shape is accepted; no signs, blanks or time part.
  if (s.size() != 10 || s[4] != '-' || s[7] != '-') return std::nullopt;
  auto number = [&](size_t from, size_t count, int* out) {
    int v = 0;
    for (size_t i = from; i < from + count; ++i) {
      if (s[i] < '0' || s[i] > '9') return false;
      v = v * 10 + (s[i] - '0');
    }
    *out = v;
    return true;
  };
  int y, m, d;
  if (!number(0, 4, &y) || !number(5, 2, &m) || !number(8, 2, &d)) return std::nullopt;
  std::chrono::year_month_day ymd{std::chrono::year{y},
                                  std::chrono::month{static_cast<unsigned>(m)},
                                  std::chrono::day{static_cast<unsigned>(d)}};
  // ok() rejects month 00, day 00 and days past the month's end, for example "2023-02-29".
  if (!ymd.ok()) return std::nullopt;
  return ymd;
}

}  // namespace tarvelo::support
