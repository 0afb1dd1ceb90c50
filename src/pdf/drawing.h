// Drawings: shapes and one-line texts on a canvas of a fixed size, used as a
// block (charts) or handed to the page hook for the whole page.
//
// Coordinates are points from the drawing's lower-left corner, y up, as on a
// PDF page. Texts are plain text (not markup), one line each, placed by their
// baseline. Shapes are drawn in the order added, texts above all shapes.
// A Drawing is a value; once made into a block it is shared read-only.
#pragma once

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "pdf/align.h"
#include "pdf/block.h"
#include "pdf/color.h"
#include "pdf/fonts.h"

namespace tarvelo::pdf {

struct TextStyle {
  std::string font = std::string(kFontRegular);  // kFontRegular or kFontBold
  double size = 10;
  Color color = kBlack;
};

enum class TextAnchor { start, middle, end };

struct ShapeStyle {
  std::optional<Color> fill;
  std::optional<Color> stroke;
  double stroke_width = 1;
};

class Drawing {
 public:
  struct Rect {
    double x, y, w, h;
    ShapeStyle style;
  };
  struct Line {
    double x1, y1, x2, y2, width;
    Color color;
  };
  struct Circle {
    double cx, cy, r;
    ShapeStyle style;
  };
  struct Wedge {
    double cx, cy, outer, inner, start, sweep;
    ShapeStyle style;
  };
  struct Text {
    double x, y;
    std::string text;
    TextStyle style;
    TextAnchor anchor;
  };
  using Shape = std::variant<Rect, Line, Circle, Wedge, Text>;

  Drawing(double width, double height) : width_(width), height_(height) {}

  double width() const { return width_; }
  double height() const { return height_; }

  Drawing& rect(double x, double y, double w, double h, const ShapeStyle& style);
  Drawing& line(double x1, double y1, double x2, double y2, double width, Color color);
  Drawing& circle(double cx, double cy, double r, const ShapeStyle& style);
  // A ring sector (a pie slice when `inner` is 0) from `start` degrees
  // (counter-clockwise from three o'clock) over `sweep` degrees,
  // counter-clockwise when positive, clockwise when negative.
  Drawing& wedge(double cx, double cy, double outer, double inner, double start, double sweep,
                 const ShapeStyle& style);
  // Throws PdfError for a font other than kFontRegular or kFontBold.
  Drawing& text(double x, double y, std::string text, const TextStyle& style,
                TextAnchor anchor = TextAnchor::start);

  const std::vector<Shape>& shapes() const { return shapes_; }

 private:
  double width_;
  double height_;
  std::vector<Shape> shapes_;
};

// A block drawing `d` at its size; `align` places it in a wider page frame.
Block drawing(Drawing d, HAlign align = HAlign::center);

}  // namespace tarvelo::pdf
