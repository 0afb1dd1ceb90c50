// Bar charts and ring charts, drawn into a Drawing (drawing.h) so a caller can
// frame them, add a legend or texts, and use the drawing as a block.
// Coordinates are the drawing's: points from its lower-left corner, y up.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "pdf/color.h"
#include "pdf/drawing.h"

namespace tarvelo::pdf {

struct BarSeries {
  std::vector<double> values;  // one per category
  Color color;
};

// A grouped vertical bar chart: one group of bars per category, one bar per
// series. Bar width, bar spacing and group spacing are relative units scaled
// so the groups fill the plot width; each group has half the group spacing
// on either side.
struct BarChart {
  double x = 0;  // the plot area
  double y = 0;
  double width = 0;
  double height = 0;
  std::vector<std::string> categories;
  std::vector<BarSeries> series;

  double value_min = 0;  // the value axis runs from value_min to value_max
  double value_max = 1;
  int value_steps = 4;  // grid lines and value labels at each step

  double bar_width = 10;
  double bar_spacing = 0;
  double group_spacing = 5;
  Color bar_stroke = kWhite;
  double bar_stroke_width = 0;  // 0: no outline

  std::optional<Color> grid_color;  // horizontal grid lines at the steps
  double grid_width = 0.5;
  // Vertical rules between the groups, in the middle of each group spacing,
  // so a group whose last bars are zero does not read as part of the next.
  std::optional<Color> group_separator_color;
  double group_separator_width = 0.5;
  Color axis_color = kBlack;
  double axis_width = 0.5;

  std::function<std::string(double)> value_label;  // empty: no value labels
  TextStyle value_label_style;
  double value_label_gap = 3;  // from the axis to the labels' right ends
  TextStyle category_label_style;
  double category_label_gap = 2;  // from the axis to the labels' tops
};

// Throws PdfError when a series has not one value per category or the value
// range is empty.
void draw_bar_chart(Drawing& drawing, const BarChart& chart);

// A ring (or, with an inner radius of 0, a pie) of one slice per positive
// value, in order from `start_angle` (degrees counter-clockwise from three
// o'clock), each slice its share of the sum. Nothing is drawn when no value
// is positive.
struct RingChart {
  double cx = 0;
  double cy = 0;
  double radius = 0;
  double inner_radius = 0;
  std::vector<double> values;
  std::vector<Color> colors;  // one per value
  double start_angle = 90;
  bool clockwise = true;
  Color stroke = kWhite;
  double stroke_width = 0;  // 0: no borders between slices
};

// Throws PdfError when there is not one colour per value.
void draw_ring_chart(Drawing& drawing, const RingChart& chart);

}  // namespace tarvelo::pdf
