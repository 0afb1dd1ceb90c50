// Drawings: recording shapes, and drawing them onto the page.
#include "pdf/drawing.h"

#include <cmath>

#include "pdf/errors.h"
#include "pdf/layout.h"
#include "pdf/painter.h"

namespace tarvelo::pdf {
namespace {

// Multiplies degrees into radians for cairo's arc calls.
constexpr double kDegrees = M_PI / 180.0;

struct PlacedText {
  const FontInstance* font;
  Color color;
  std::vector<cairo_glyph_t> glyphs;  // relative to the drawing's top-left, y down
};

void set_rgb(cairo_t* cr, Color c) {
  cairo_set_source_rgb(cr, c.r / 255.0, c.g / 255.0, c.b / 255.0);
}

// Fills and strokes the current path as `style` says, then clears it.
void paint_path(cairo_t* cr, const ShapeStyle& style) {
  if (style.fill) {
    set_rgb(cr, *style.fill);
    // fill_preserve keeps the path so the stroke below can trace the same outline; a stroke width
    // of 0 or less counts as no stroke.
    if (style.stroke && style.stroke_width > 0) {
      cairo_fill_preserve(cr);
    } else {
      cairo_fill(cr);
    }
  }
  if (style.stroke && style.stroke_width > 0) {
    set_rgb(cr, *style.stroke);
    cairo_set_line_width(cr, style.stroke_width);
    cairo_stroke(cr);
  }
  // Clears the path even when neither fill nor stroke ran, so the next shape does not inherit this
  // one's outline.
  cairo_new_path(cr);
}

class LaidDrawing : public LaidBlock {
 public:
  // Shapes each text once at layout time, so draw() only offsets glyphs that are already placed.
  LaidDrawing(LayoutContext& context, std::shared_ptr<const Drawing> d, HAlign align)
      : drawing_(std::move(d)) {
    width_ = drawing_->width();
    height_ = drawing_->height();
    flow_align_ = align;
    for (const auto& shape : drawing_->shapes()) {
      const auto* text = std::get_if<Drawing::Text>(&shape);
      if (text == nullptr) continue;
      const FontInstance& font =
          context.engine().font(face_for_font_name(text->style.font), text->style.size);
      const auto& glyphs = context.shaped(font, text->text);
      double advance = 0;
      for (const auto& g : glyphs) advance += g.advance;
      double x = text->x;
      // The anchor shifts the start by the shaped width. For example, with an advance of 40 and x
      // = 50, middle starts at 30 and end starts at 10.
      if (text->anchor == TextAnchor::middle) x -= advance / 2;
      if (text->anchor == TextAnchor::end) x -= advance;
      // Turns the y-up text position into a y-down baseline from the top edge. For example, a
      // height of 100 and y = 20 give a baseline of 80.
      double baseline = height_ - text->y;
      PlacedText placed{&font, text->style.color, {}};
      placed.glyphs.reserve(glyphs.size());
      for (const auto& g : glyphs) {
        placed.glyphs.push_back(cairo_glyph_t{g.id, x + g.x_offset, baseline + g.y_offset});
        x += g.advance;
      }
      texts_.push_back(std::move(placed));
    }
  }

  void draw(Painter& painter, double x, double y) const override {
    cairo_t* cr = painter.cr();
    const double h = height_;
    // py flips y-up drawing coordinates into cairo's y-down page space, with `y` as the block's
    // top. For example, y = 200 and h = 100 map dy = 0 to 300, the bottom edge.
    auto px = [&](double dx) { return x + dx; };
    auto py = [&](double dy) { return y + h - dy; };
    // The save/restore pair keeps the line cap, join, colour and line width set here from leaking
    // into the painter's later drawing.
    cairo_save(cr);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER);
    cairo_new_path(cr);
    for (const auto& shape : drawing_->shapes()) {
      if (const auto* r = std::get_if<Drawing::Rect>(&shape)) {
        // cairo wants the top-left corner, which in y-up terms is r->y + r->h. For example, y =
        // 10, h = 30 and height 100 map to 60 below the top.
        cairo_rectangle(cr, px(r->x), py(r->y + r->h), r->w, r->h);
        paint_path(cr, r->style);
      } else if (const auto* l = std::get_if<Drawing::Line>(&shape)) {
        cairo_move_to(cr, px(l->x1), py(l->y1));
        cairo_line_to(cr, px(l->x2), py(l->y2));
        // A line has no fill. A width of 0 or less makes paint_path skip the stroke, so nothing is
        // drawn.
        paint_path(cr, ShapeStyle{std::nullopt, l->color, l->width});
      } else if (const auto* c = std::get_if<Drawing::Circle>(&shape)) {
        // Starting a new sub-path keeps cairo from joining the arc to any current point with a
        // straight segment.
        cairo_new_sub_path(cr);
        cairo_arc(cr, px(c->cx), py(c->cy), c->r, 0, 2 * M_PI);
        cairo_close_path(cr);
        paint_path(cr, c->style);
      } else if (const auto* w = std::get_if<Drawing::Wedge>(&shape)) {
        wedge_path(cr, px(w->cx), py(w->cy), *w);
        // Even-odd makes the inner circle of a full ring cut a hole; the rule goes back to winding
        // afterwards for the shapes that follow.
        cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
        paint_path(cr, w->style);
        cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
      }
    }
    cairo_restore(cr);
    // Text glyphs are not drawn here. Each text goes into the painter's batch for its font and
    // colour, shifted by the block's position.
    for (const PlacedText& t : texts_) {
      auto& out = painter.batch(*t.font, t.color);
      for (const auto& g : t.glyphs) out.push_back(cairo_glyph_t{g.index, x + g.x, y + g.y});
    }
  }

 private:
  // Angles are counter-clockwise with y up; cairo's y runs down, so they flip.
  static void wedge_path(cairo_t* cr, double cx, double cy, const Drawing::Wedge& w) {
    // A sweep within 1e-9 of ±360 is drawn as a whole ring or disc, and `start` is ignored.
    if (std::abs(w.sweep) >= 360.0 - 1e-9) {
      cairo_new_sub_path(cr);
      cairo_arc(cr, cx, cy, w.outer, 0, 2 * M_PI);
      cairo_close_path(cr);
      if (w.inner > 0) {
        cairo_new_sub_path(cr);
        // The inner circle is traced in the opposite direction to the outer one.
        cairo_arc_negative(cr, cx, cy, w.inner, 0, -2 * M_PI);
        cairo_close_path(cr);
      }
      return;
    }
    // Both angles are negated because cairo's y runs down. For example, start 0 with sweep 90
    // gives a0 = 0 and a1 = -π/2, and arc_negative then runs up to twelve o'clock on the page.
    double a0 = -w.start * kDegrees;
    double a1 = -(w.start + w.sweep) * kDegrees;
    auto outer = w.sweep > 0 ? cairo_arc_negative : cairo_arc;
    // The inner arc returns from a1 to a0 in the other direction, so together with close_path the
    // two arcs outline the ring sector.
    auto inner = w.sweep > 0 ? cairo_arc : cairo_arc_negative;
    cairo_new_sub_path(cr);
    if (w.inner > 0) {
      outer(cr, cx, cy, w.outer, a0, a1);
      inner(cr, cx, cy, w.inner, a1, a0);
    } else {
      // A pie slice starts at the centre, so close_path draws the second radius back to it.
      cairo_move_to(cr, cx, cy);
      outer(cr, cx, cy, w.outer, a0, a1);
    }
    cairo_close_path(cr);
  }

  std::shared_ptr<const Drawing> drawing_;
  std::vector<PlacedText> texts_;
};

class DrawingNode : public BlockNode {
 public:
  DrawingNode(Drawing d, HAlign align)
      : drawing_(std::make_shared<const Drawing>(std::move(d))), align_(align) {}
  // The available width is ignored: the block always keeps the drawing's own size.
  std::unique_ptr<LaidBlock> layout(LayoutContext& context, double) const override {
    return std::make_unique<LaidDrawing>(context, drawing_, align_);
  }
  std::string_view kind() const override { return "drawing"; }

 private:
  std::shared_ptr<const Drawing> drawing_;
  HAlign align_;
};

}  // namespace

Drawing& Drawing::rect(double x, double y, double w, double h, const ShapeStyle& style) {
  shapes_.push_back(Rect{x, y, w, h, style});
  return *this;
}

Drawing& Drawing::line(double x1, double y1, double x2, double y2, double width, Color color) {
  shapes_.push_back(Line{x1, y1, x2, y2, width, color});
  return *this;
}

Drawing& Drawing::circle(double cx, double cy, double r, const ShapeStyle& style) {
  shapes_.push_back(Circle{cx, cy, r, style});
  return *this;
}

Drawing& Drawing::wedge(double cx, double cy, double outer, double inner, double start,
                        double sweep, const ShapeStyle& style) {
  shapes_.push_back(Wedge{cx, cy, outer, inner, start, sweep, style});
  return *this;
}

Drawing& Drawing::text(double x, double y, std::string text, const TextStyle& style,
                       TextAnchor anchor) {
  // Called only for its PdfError on an unknown font name; the returned face is not needed.
  face_for_font_name(style.font);
  // The negated comparison also rejects negative sizes and NaN.
  if (!(style.size > 0)) throw PdfError("drawing text with a font size of 0");
  // One line: line feeds and tabs print as blanks.
  for (char& c : text)
    if (c == '\n' || c == '\r' || c == '\t') c = ' ';
  shapes_.push_back(Text{x, y, std::move(text), style, anchor});
  return *this;
}

Block drawing(Drawing d, HAlign align) {
  return Block(std::make_shared<DrawingNode>(std::move(d), align));
}

}  // namespace tarvelo::pdf
