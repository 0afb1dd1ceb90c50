// Bar and ring charts as shapes of a drawing.
#include "pdf/charts.h"

#include <algorithm>

#include "pdf/errors.h"

namespace tarvelo::pdf {

// Checks the inputs first, then draws in order: grid lines and value labels, then for each
// category its bars, the separator before it and its label, and the axes last.
void draw_bar_chart(Drawing& d, const BarChart& chart) {
  const std::size_t categories = chart.categories.size();
  for (const auto& s : chart.series) {
    if (s.values.size() != categories)
      throw PdfError("bar chart series without one value per category");
  }
  // Written as a negated comparison so NaN bounds are rejected as well as min >= max.
  if (!(chart.value_max > chart.value_min)) throw PdfError("bar chart with an empty value range");
  const double range = chart.value_max - chart.value_min;
  // Maps a value to a y inside the plot, clamped so out-of-range values stop at the plot edge.
  // Example: min 0, max 100, y 50, height 200 gives 25 → 50 + 0.25 × 200 = 100.
  auto y_of = [&](double value) {
    double v = std::clamp(value, chart.value_min, chart.value_max);
    return chart.y + (v - chart.value_min) / range * chart.height;
  };

  // Grid lines and value labels.
  const int steps = std::max(chart.value_steps, 1);
  // Makes steps + 1 stops, both ends included; min 0, max 100, 4 steps gives 0, 25, 50, 75, 100.
  // No grid line is drawn at i = 0 because the axis lies there.
  for (int i = 0; i <= steps; ++i) {
    double value = chart.value_min + range * i / steps;
    double y = y_of(value);
    if (chart.grid_color && i > 0) {
      d.line(chart.x, y, chart.x + chart.width, y, chart.grid_width, *chart.grid_color);
    }
    if (chart.value_label) {
      // Moves the text down by 0.35 of the font size from the grid line's y.
      d.text(chart.x - chart.value_label_gap, y - chart.value_label_style.size * 0.35,
             chart.value_label(value), chart.value_label_style, TextAnchor::end);
    }
  }

  // Bars.
  const std::size_t n = chart.series.size();
  if (categories > 0) {
    // Group width in relative units. Example: 2 series, bar_width 10, bar_spacing 2 gives group
    // 22. With group_spacing 5 and 3 categories, unit_total is 81, so a width of 243 gives a scale
    // of 3.
    double group = n * chart.bar_width + (n > 0 ? (n - 1) * chart.bar_spacing : 0);
    double unit_total = categories * (group + chart.group_spacing);
    double scale = unit_total > 0 ? chart.width / unit_total : 0;
    // The bar baseline is value 0, or value_min when the range lies above zero; bars go up or down
    // from it.
    double zero = y_of(std::max(chart.value_min, 0.0));
    ShapeStyle style;
    if (chart.bar_stroke_width > 0) {
      style.stroke = chart.bar_stroke;
      style.stroke_width = chart.bar_stroke_width;
    }
    for (std::size_t c = 0; c < categories; ++c) {
      double group_x =
          chart.x + (c * (group + chart.group_spacing) + chart.group_spacing / 2) * scale;
      for (std::size_t s = 0; s < n; ++s) {
        double bar_x = group_x + s * (chart.bar_width + chart.bar_spacing) * scale;
        double top = y_of(chart.series[s].values[c]);
        double y0 = std::min(zero, top);
        double h = std::abs(top - zero);
        // Bars of zero height, such as a value equal to the baseline, are not drawn.
        if (h <= 0) continue;
        style.fill = chart.series[s].color;
        d.rect(bar_x, y0, chart.bar_width * scale, h, style);
      }
      if (chart.group_separator_color && c > 0) {
        // c × (group + spacing) is the middle of the spacing between groups c − 1 and c, since
        // each group has half the spacing on either side.
        const double between = chart.x + c * (group + chart.group_spacing) * scale;
        d.line(between, chart.y, between, chart.y + chart.height, chart.group_separator_width,
               *chart.group_separator_color);
      }
      double label_x = group_x + group * scale / 2;
      // Lowers the text by the gap plus 0.75 of the font size below the axis.
      d.text(label_x, chart.y - chart.category_label_gap - chart.category_label_style.size * 0.75,
             chart.categories[c], chart.category_label_style, TextAnchor::middle);
    }
  }

  // Axes on top of the bars.
  d.line(chart.x, chart.y, chart.x + chart.width, chart.y, chart.axis_width, chart.axis_color);
  // Drawn after the bars so the axes stay visible over them.
  d.line(chart.x, chart.y, chart.x, chart.y + chart.height, chart.axis_width, chart.axis_color);
}

// Negative values add nothing to the total and get no slice, though they still need a colour.
void draw_ring_chart(Drawing& d, const RingChart& chart) {
  if (chart.colors.size() != chart.values.size())
    throw PdfError("ring chart without one colour per value");
  double total = 0;
  for (double v : chart.values) total += std::max(v, 0.0);
  // Also returns when the total is NaN.
  if (!(total > 0)) return;
  ShapeStyle style;
  if (chart.stroke_width > 0) {
    style.stroke = chart.stroke;
    style.stroke_width = chart.stroke_width;
  }
  double angle = chart.start_angle;
  const double direction = chart.clockwise ? -1 : 1;
  for (std::size_t i = 0; i < chart.values.size(); ++i) {
    if (!(chart.values[i] > 0)) continue;
    // Example: values 1 and 3, start 90, clockwise. The first sweep is −90 (90° to 0°), the second
    // −270.
    double sweep = chart.values[i] / total * 360.0 * direction;
    style.fill = chart.colors[i];
    d.wedge(chart.cx, chart.cy, chart.radius, chart.inner_radius, angle, sweep, style);
    angle += sweep;
  }
}

}  // namespace tarvelo::pdf
