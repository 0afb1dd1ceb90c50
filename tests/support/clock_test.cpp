/*
 * Tests the support clock: a FixedClock installed with set_clock_for_tests drives riga_today,
 * utc_today, local_today and now_utc, and the fixture's TearDown calls reset_clock so a frozen
 * time cannot leak into later tests. LocalZone changes the process TZ for one block and restores
 * it afterwards. The last test checks that ISO dates parse only in exact YYYY-MM-DD form and only
 * when the date exists.
 */
#include "support/clock.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

namespace tarvelo::support {
namespace {

using namespace std::chrono;

// Builds a UTC instant from calendar fields. For example, utc(2024, 3, 4, 22, 30) is 22:30 UTC,
// which is 00:30 on 5 March in Riga at its winter offset of +2.
system_clock::time_point utc(int y, unsigned mo, unsigned d, int h, int mi) {
  return sys_days{year{y} / mo / d} + hours{h} + minutes{mi};
}

// Runs the body with the process time zone set to `zone`, then restores it.
class LocalZone {
 public:
  // Saves any existing TZ before overwriting it. tzset makes the C library reread the variable;
  // without it, local-time conversions would keep using the old zone.
  explicit LocalZone(const char* zone) {
    if (const char* old = std::getenv("TZ")) old_ = old;
    setenv("TZ", zone, 1);
    tzset();
  }
  // Puts back exactly the previous state, so a TZ that was unset stays unset instead of becoming
  // an empty value.
  ~LocalZone() {
    if (old_)
      setenv("TZ", old_->c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }

 private:
  std::optional<std::string> old_;
};

class ClockTest : public ::testing::Test {
 protected:
  void TearDown() override { reset_clock(); }
};

// In each case Riga's date flips at a different UTC hour: 22:00 in winter (+2) and 21:00 in summer
// (+3). The last case crosses a year boundary.
TEST_F(ClockTest, TodayAcrossMidnightInRigaVersusUtc) {
  struct Case {
    system_clock::time_point now;
    const char* riga;
    const char* utc;
  } cases[] = {
      {utc(2024, 3, 4, 21, 59), "2024-03-04", "2024-03-04"},  // 23:59 EET
      {utc(2024, 3, 4, 22, 30), "2024-03-05", "2024-03-04"},  // 00:30 EET
      {utc(2024, 7, 1, 20, 59), "2024-07-01", "2024-07-01"},  // 23:59 EEST
      {utc(2024, 7, 1, 21, 0), "2024-07-02", "2024-07-01"},   // 00:00 EEST
      {utc(2023, 12, 31, 22, 0), "2024-01-01", "2023-12-31"},
  };
  // A single shared FixedClock is installed once and moved with set for each case, so all three
  // calls read the same instant.
  auto clock = std::make_shared<FixedClock>(system_clock::time_point{});
  set_clock_for_tests(clock);
  for (const auto& c : cases) {
    clock->set(c.now);
    EXPECT_EQ(format_iso_date(riga_today()), c.riga);
    EXPECT_EQ(format_iso_date(utc_today()), c.utc);
    EXPECT_EQ(now_utc(), c.now);
  }
}

TEST_F(ClockTest, LocalTodayFollowsTheProcessZone) {
  set_clock_for_tests(std::make_shared<FixedClock>(utc(2024, 3, 4, 23, 30)));
  {
    // At 23:30 UTC, New York is still on 4 March, while Tokyo at +9 is at 08:30 on 5 March.
    LocalZone zone("America/New_York");
    EXPECT_EQ(format_iso_date(local_today()), "2024-03-04");
  }
  {
    LocalZone zone("Asia/Tokyo");
    EXPECT_EQ(format_iso_date(local_today()), "2024-03-05");
    LocalDateTime t = process_local_time(utc(2024, 3, 4, 23, 30));
    EXPECT_EQ(t.hour, 8);
    EXPECT_EQ(t.utc_offset, hours{9});
  }
  // After reset_clock, now_utc follows the real clock again; five seconds of slack allows for a
  // slow run.
  reset_clock();
  EXPECT_LT(abs(now_utc() - system_clock::now()), seconds{5});
}

TEST_F(ClockTest, RigaWallClockAndOffset) {
  // 10:05:01.234 UTC becomes 12:05:01 in Riga at +2, with the 1234 ms split into second 1 and
  // microsecond 234000. In July the offset is +3, so the hour is 13.
  LocalDateTime winter = riga_local_time(utc(2024, 1, 15, 10, 5) + milliseconds{1234});
  EXPECT_EQ(format_iso_date(winter.date), "2024-01-15");
  EXPECT_EQ(winter.hour, 12);
  EXPECT_EQ(winter.minute, 5);
  EXPECT_EQ(winter.second, 1);
  EXPECT_EQ(winter.microsecond, 234000);
  EXPECT_EQ(winter.utc_offset, hours{2});
  LocalDateTime summer = riga_local_time(utc(2024, 7, 15, 10, 5));
  EXPECT_EQ(summer.hour, 13);
  EXPECT_EQ(summer.utc_offset, hours{3});
}

// 2024 is a leap year, so 29 February parses, but the same day in 2023 is refused. One-digit
// fields, blanks, other separators and a sign are also refused. Formatting pads the year to four
// digits.
TEST(IsoDate, ParseExactlyRealDates) {
  auto d = parse_iso_date("2024-02-29");
  ASSERT_TRUE(d);
  EXPECT_EQ(*d, year{2024} / 2 / 29);
  EXPECT_EQ(format_iso_date(year{987} / 3 / 5), "0987-03-05");
  for (const char* bad :
       {"2023-02-29", "2024-13-01", "2024-00-10", "2024-04-31", "2024-3-05", "2024-03-05 ",
        " 2024-03-05", "2024/03/05", "20240305", "2024-03-5x", "", "+024-03-05"}) {
    EXPECT_FALSE(parse_iso_date(bad)) << bad;
  }
}

}  // namespace
}  // namespace tarvelo::support
