// Where "now" and "today" come from.
//
// All code asks the current clock (now_utc(), riga_today(), ...) instead of
// the system clock, so tests can fix time with set_clock_for_tests(). Three
// calendar dates serve as "today": the date in Europe/Riga, the UTC date and
// the computer's own date (the process's local time zone, TZ honoured).
//
// Thread safety: every function may be called from any thread; the current
// clock is swapped atomically (callers keep a reference for one reading).
#pragma once

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace tarvelo::support {

class Clock {
 public:
  virtual ~Clock() = default;
  // Must be safe to call from any thread.
  virtual std::chrono::system_clock::time_point now_utc() const = 0;
};

class SystemClock final : public Clock {
 public:
  std::chrono::system_clock::time_point now_utc() const override;
};

// A clock that shows a set instant until it is moved; for tests.
class FixedClock final : public Clock {
 public:
  explicit FixedClock(std::chrono::system_clock::time_point now) : now_(now) {}
  std::chrono::system_clock::time_point now_utc() const override;
  void set(std::chrono::system_clock::time_point now);
  void advance(std::chrono::system_clock::duration by);

 private:
  mutable std::mutex mu_;
  std::chrono::system_clock::time_point now_;
};

// Replaces the process-wide clock (nullptr restores the system clock).
void set_clock_for_tests(std::shared_ptr<Clock> clock);
void reset_clock();
// The clock in use now (never null).
std::shared_ptr<Clock> current_clock();

// A wall-clock reading in some time zone.
struct LocalDateTime {
  std::chrono::year_month_day date;
  int hour = 0;
  int minute = 0;
  int second = 0;
  int microsecond = 0;
  std::chrono::seconds utc_offset{0};  // local minus UTC, e.g. +2 h in a Riga winter
};

std::chrono::system_clock::time_point now_utc();
std::chrono::year_month_day riga_today();
std::chrono::year_month_day utc_today();
std::chrono::year_month_day local_today();

// The calendar date / wall clock of an instant in Europe/Riga, in UTC and in
// the process's local time zone.
std::chrono::year_month_day riga_date(std::chrono::system_clock::time_point when);
std::chrono::year_month_day utc_date(std::chrono::system_clock::time_point when);
LocalDateTime riga_local_time(std::chrono::system_clock::time_point when);
LocalDateTime process_local_time(std::chrono::system_clock::time_point when);

// "2024-03-05". Throws std::invalid_argument for a date that is not valid or
// whose year is outside 0..9999.
std::string format_iso_date(std::chrono::year_month_day date);
// Exactly YYYY-MM-DD naming a real calendar date ("2024-02-30" is no value).
std::optional<std::chrono::year_month_day> parse_iso_date(std::string_view text);

}  // namespace tarvelo::support
