// The size a window opens at on a given screen: its wished size, made smaller
// where the screen's work area (the screen without panels and docks) is
// smaller, and maximised then, so that the window manager fits the frame into
// the work area too. Pure and header-only: the window module, which takes no
// symbol from the executable, uses it as well as the tests.
#pragma once

#include <algorithm>

namespace tarvelo::platform {

struct WindowFit {
  int width = 0;
  int height = 0;
  int min_width = 0;
  int min_height = 0;
  bool maximize = false;  // the wished size does not fit the work area
};

// Work area sizes of 0 or less mean "unknown": the wished sizes are kept.
inline WindowFit fit_window_to_work_area(int width, int height, int min_width, int min_height,
                                         int area_width, int area_height) {
  WindowFit fit{width, height, min_width, min_height, false};
  if (area_width <= 0 || area_height <= 0) return fit;
  fit.maximize = width > area_width || height > area_height;
  fit.width = std::min(width, area_width);
  fit.height = std::min(height, area_height);
  fit.min_width = std::min(min_width, fit.width);
  fit.min_height = std::min(min_height, fit.height);
  return fit;
}

}  // namespace tarvelo::platform
