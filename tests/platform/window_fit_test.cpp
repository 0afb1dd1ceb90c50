// The window's opening size on screens of different work areas.
#include "platform/window_fit.h"

#include <gtest/gtest.h>

namespace tarvelo::platform {
namespace {

TEST(WindowFitTest, TheWishedSizeShrinksAndMaximisesOnlyWhereTheWorkAreaIsSmaller) {
  struct Case {
    int area_width, area_height;
    WindowFit want;
  };
  const Case cases[] = {
      {1920, 1040, {1200, 800, 1024, 700, false}},  // fits
      {1366, 728, {1200, 728, 1024, 700, true}},    // a 768 px screen with a panel
      {1280, 680, {1200, 680, 1024, 680, true}},    // below the minimum height too
      {0, 0, {1200, 800, 1024, 700, false}},        // no monitor known
  };
  for (const Case& c : cases) {
    const WindowFit fit =
        fit_window_to_work_area(1200, 800, 1024, 700, c.area_width, c.area_height);
    EXPECT_EQ(fit.width, c.want.width) << c.area_height;
    EXPECT_EQ(fit.height, c.want.height) << c.area_height;
    EXPECT_EQ(fit.min_width, c.want.min_width) << c.area_height;
    EXPECT_EQ(fit.min_height, c.want.min_height) << c.area_height;
    EXPECT_EQ(fit.maximize, c.want.maximize) << c.area_height;
  }
}

}  // namespace
}  // namespace tarvelo::platform
