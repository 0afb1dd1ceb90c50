// Recovery codes waiting for their one display.
#include "invoice_system/pending_recovery_codes.h"

#include <gtest/gtest.h>

#include "support/clock.h"

namespace tarvelo::invoice_system {
namespace {
using namespace std::chrono_literals;

// Installs a shared fixed clock so the test can move time past the one-hour limit instead of
// waiting for it.
TEST(PendingRecoveryCodes, TakenOnceAndOnlyWithinTheHour) {
  auto clock = std::make_shared<support::FixedClock>(std::chrono::system_clock::now());
  // The clock is process-wide, so the reset_clock call at the end is needed, or later tests would
  // run with frozen time.
  support::set_clock_for_tests(clock);

  std::string handle = keep_recovery_code_for_display("code-a");
  // The 43-character handle does not contain the code, so the code cannot be read off the handle.
  EXPECT_EQ(handle.size(), 43u);
  EXPECT_EQ(handle.find("code-a"), std::string::npos);
  EXPECT_FALSE(take_recovery_code_for_display("no-such-handle"));
  EXPECT_EQ(take_recovery_code_for_display(handle), "code-a");
  // A second take of the same handle gives nothing, because each kept code is handed out once.
  EXPECT_FALSE(take_recovery_code_for_display(handle));

  std::string late = keep_recovery_code_for_display("code-b");
  // Sixty-one minutes is past the hour, so the take below fails.
  clock->advance(61min);
  EXPECT_FALSE(take_recovery_code_for_display(late));
  support::reset_clock();
}

}  // namespace
}  // namespace tarvelo::invoice_system
