// Reading the ISO 8601 times of the updater's files: the forms it takes, and
// that a time outside the system clock's range is no time rather than an
// overflowed one (a status file may hold any text).
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>

#include "updater/updates_folder.h"

namespace tarvelo::updater {
namespace {

using std::chrono::system_clock;

TEST(ParseIsoWithOffset, ReadsTheFormsAndRefusesTimesTheClockCannotHold) {
  const system_clock::time_point epoch{};
  struct Case {
    std::string text;
    std::optional<system_clock::duration> since_epoch;
  };
  const Case cases[] = {
      {"1970-01-01T00:00:00Z", std::chrono::seconds(0)},
      {"1970-01-01T02:00:00+02:00", std::chrono::seconds(0)},
      {"1970-01-01 00:00:01.5-00:00", std::chrono::milliseconds(1500)},
      {"2261-12-31T23:59:59Z", std::chrono::seconds(9214646399)},
      {"4052-01-01T00:00:00+00:00", std::nullopt},
      {"9999-12-31T23:59:59Z", std::nullopt},
      {"1600-01-01T00:00:00Z", std::nullopt},
      {"2026-02-30T00:00:00Z", std::nullopt},
      {"2026-01-01T00:00:00", std::nullopt},
  };
  for (const Case& c : cases) {
    std::optional<system_clock::time_point> read = parse_iso_with_offset(c.text);
    if (!c.since_epoch) {
      EXPECT_FALSE(read) << c.text;
    } else {
      ASSERT_TRUE(read) << c.text;
      EXPECT_EQ(*read - epoch, *c.since_epoch) << c.text;
    }
  }
}

}  // namespace
}  // namespace tarvelo::updater
