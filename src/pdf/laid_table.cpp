// Laid-out tables: splitting between rows (and, for a row taller than a
// page, between the lines of its cells) with repeated header rows, and
// drawing backgrounds, content and rules.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "pdf/painter.h"
#include "pdf/table_node.h"

namespace tarvelo::pdf {
namespace {

constexpr double kFuzz = kTableFuzz;

struct RuleSegment {
  double at, from, to;  // y, x0, x1 for horizontal; x, y0, y1 for vertical
};

// Extends `last` by the segment when it continues it in place.
bool extends(RuleSegment& last, double at, double from, double to) {
  if (std::abs(last.at - at) >= kFuzz || from < last.from || from > last.to + kFuzz) return false;
  last.to = std::max(last.to, to);
  return true;
}

// Line segments of one width and colour, merged where they continue each other.
struct RuleGroup {
  double width;
  Color color;
  using Segment = RuleSegment;
  std::vector<Segment> horizontal;
  std::vector<Segment> vertical;
  // A long table gives a segment per cell: one that continues the last one
  // at its place (the cell before it in the row, above it in the column)
  // extends that one instead, which leaves few to sort and merge.
  void add_horizontal(double at, double from, double to) {
    if (!horizontal.empty() && extends(horizontal.back(), at, from, to)) return;
    horizontal.push_back({at, from, to});
  }
  void add_vertical(std::size_t edge, double at, double from, double to) {
    if (edge >= open_vertical.size()) open_vertical.resize(edge + 1, SIZE_MAX);
    std::size_t& open = open_vertical[edge];
    if (open != SIZE_MAX && extends(vertical[open], at, from, to)) return;
    open = vertical.size();
    vertical.push_back({at, from, to});
  }
  std::vector<std::size_t> open_vertical;  // by column edge, the last segment there
  struct Rect {
    double x, y, w, h;
  };
  std::vector<Rect> rects;
};

void stroke_group(cairo_t* cr, RuleGroup& g) {
  auto merged = [&](std::vector<RuleGroup::Segment>& segs, bool horizontal) {
    auto before = [](const RuleGroup::Segment& a, const RuleGroup::Segment& b) {
      return a.at < b.at || (a.at == b.at && a.from < b.from);
    };
    // Rows come in order, so the horizontal segments mostly are already.
    if (!std::is_sorted(segs.begin(), segs.end(), before)) {
      std::sort(segs.begin(), segs.end(), before);
    }
    std::size_t i = 0;
    while (i < segs.size()) {
      double at = segs[i].at, from = segs[i].from, to = segs[i].to;
      std::size_t j = i + 1;
      while (j < segs.size() && std::abs(segs[j].at - at) < kFuzz && segs[j].from <= to + kFuzz) {
        to = std::max(to, segs[j].to);
        ++j;
      }
      if (horizontal) {
        cairo_move_to(cr, from, at);
        cairo_line_to(cr, to, at);
      } else {
        cairo_move_to(cr, at, from);
        cairo_line_to(cr, at, to);
      }
      i = j;
    }
  };
  cairo_new_path(cr);
  merged(g.horizontal, true);
  merged(g.vertical, false);
  for (const auto& r : g.rects) cairo_rectangle(cr, r.x, r.y, r.w, r.h);
  cairo_set_line_width(cr, g.width);
  cairo_set_source_rgb(cr, g.color.r / 255.0, g.color.g / 255.0, g.color.b / 255.0);
  cairo_stroke(cr);
}

// The blocks of one cell, borrowed from the laid-out table or from an earlier
// piece of the same row.
struct PieceCell {
  std::vector<const LaidBlock*> blocks;
  double height = 0;
};

// Part of a row that was too tall for a whole page and was split between
// the lines of its cells. Keeps alive whatever its cells borrow.
struct RowPiece {
  int row = 0;
  double height = 0;
  std::vector<PieceCell> cells;                   // one per column
  std::vector<std::unique_ptr<LaidBlock>> owned;  // blocks made by splitting
  std::shared_ptr<const RowPiece> parent;         // the piece this one was cut from
};

// A run of the table's rows: the header rows, then body rows [first, last),
// where `head` (if any) stands for row `first` and `tail` (if any) follows
// as the first part of a split row.
class LaidTable : public LaidBlock {
 public:
  LaidTable(std::shared_ptr<const TableData> data, int first, int last,
            std::shared_ptr<const RowPiece> head = nullptr,
            std::shared_ptr<const RowPiece> tail = nullptr)
      : data_(std::move(data)),
        first_(first),
        last_(last),
        head_(std::move(head)),
        tail_(std::move(tail)) {
    const TableNode& t = *data_->node;
    width_ = data_->col_x.back();
    height_ = 0;
    for (int v = 0; v < rows(); ++v) height_ += row_height(v);
    flow_align_ = t.align();
  }

  void draw(Painter& painter, double x, double y) const override;

  bool split(LayoutContext& context, double height, double page, std::unique_ptr<LaidBlock>& first,
             std::unique_ptr<LaidBlock>& rest) const override {
    const TableNode& t = *data_->node;
    if (tail_) return false;  // a first part that was placed already
    if (t.keep_whole() && height_ <= page + kFuzz) return false;
    double used = 0;
    for (int r = 0; r < t.repeat_rows(); ++r) used += data_->row_h[r];
    const double header = used;
    int r = first_;
    int fitted = first_;
    double first_group = 0;
    while (r < last_) {
      int end = r;
      double group = body_height(r);
      while (end + 1 < last_ && t.bound_to_next(end)) group += body_height(++end);
      if (r == first_) first_group = group;
      if (used + group > height + kFuzz) break;
      used += group;
      r = end + 1;
      fitted = r;
    }
    if (fitted > first_ && fitted < last_) {
      first = std::make_unique<LaidTable>(data_, first_, fitted, head_);
      rest = std::make_unique<LaidTable>(data_, fitted, last_);
      return true;
    }
    // A row that would not fit even on an empty page splits where it stands.
    if (fitted == first_ && header + first_group > page + kFuzz) {
      return split_row(context, height - header, page - header, first, rest);
    }
    return false;
  }

 private:
  int rows() const { return data_->node->repeat_rows() + (last_ - first_) + (tail_ ? 1 : 0); }
  int original(int v) const {
    int repeat = data_->node->repeat_rows();
    if (v < repeat) return v;
    if (v - repeat < last_ - first_) return first_ + (v - repeat);
    return tail_->row;
  }
  const RowPiece* piece(int v) const {
    int repeat = data_->node->repeat_rows();
    if (head_ && v == repeat && last_ > first_) return head_.get();
    if (tail_ && v == rows() - 1) return tail_.get();
    return nullptr;
  }
  double body_height(int r) const { return head_ && r == first_ ? head_->height : data_->row_h[r]; }
  double row_height(int v) const {
    const RowPiece* p = piece(v);
    return p != nullptr ? p->height : data_->row_h[original(v)];
  }
  // Calls fn(block) for the blocks of cell (v, c) in order; returns their height.
  template <typename F>
  double cell_blocks(int v, int c, F&& fn) const {
    if (const RowPiece* p = piece(v)) {
      for (const LaidBlock* b : p->cells[c].blocks) fn(*b);
      return p->cells[c].height;
    }
    const CellContent& content = data_->content[original(v) * data_->node->ncols() + c];
    for (std::uint32_t b = content.first; b < content.first + content.count; ++b)
      fn(*data_->blocks[b]);
    return content.height;
  }

  // Splits the first body row itself between the lines of its cells, so that
  // a row taller than a page still prints whole over several pages.
  bool split_row(LayoutContext& context, double room, double page_room,
                 std::unique_ptr<LaidBlock>& first, std::unique_ptr<LaidBlock>& rest) const {
    const TableNode& t = *data_->node;
    const int r = first_;
    const int v = t.repeat_rows();
    if (first_ >= last_ || t.bound_to_next(r) || t.fixed_height(r)) return false;
    const int ncols = t.ncols();
    auto head = std::make_shared<RowPiece>();
    auto tail = std::make_shared<RowPiece>();
    head->row = tail->row = r;
    head->cells.resize(ncols);
    tail->cells.resize(ncols);
    head->parent = tail->parent = head_;
    bool progress = false;
    for (int c = 0; c < ncols; ++c) {
      const CellInfo& cell = t.info(c, r);
      if (cell.owner != r * ncols + c) continue;
      if (cell.span_rows > 1) return false;
      double limit = room - cell.padding.top - cell.padding.bottom;
      PieceCell& now = tail->cells[c];
      PieceCell& later = head->cells[c];
      bool full = false;  // the page part of this cell is full
      cell_blocks(v, c, [&](const LaidBlock& b) {
        if (full) {
          later.blocks.push_back(&b);
          later.height += b.height();
          return;
        }
        if (now.height + b.height() <= limit + kFuzz) {
          now.blocks.push_back(&b);
          now.height += b.height();
          return;
        }
        full = true;
        std::unique_ptr<LaidBlock> part, remainder;
        double pads = cell.padding.top + cell.padding.bottom;
        if (b.split(context, limit - now.height, page_room - pads, part, remainder)) {
          now.blocks.push_back(part.get());
          now.height += part->height();
          later.blocks.push_back(remainder.get());
          later.height += remainder->height();
          tail->owned.push_back(std::move(part));
          head->owned.push_back(std::move(remainder));
        } else {
          later.blocks.push_back(&b);
          later.height += b.height();
        }
      });
      progress |= !now.blocks.empty();
    }
    if (!progress) return false;
    for (int c = 0; c < ncols; ++c) {
      const CellInfo& cell = t.info(c, r);
      double pads = cell.padding.top + cell.padding.bottom;
      tail->height = std::max(tail->height, tail->cells[c].height + pads);
      head->height = std::max(head->height, head->cells[c].height + pads);
    }
    first = std::make_unique<LaidTable>(data_, first_, first_, nullptr, std::move(tail));
    rest = std::make_unique<LaidTable>(data_, first_, last_, std::move(head));
    return true;
  }

  std::shared_ptr<const TableData> data_;
  int first_;
  int last_;
  std::shared_ptr<const RowPiece> head_;
  std::shared_ptr<const RowPiece> tail_;
};

void LaidTable::draw(Painter& painter, double x, double y) const {
  const TableNode& t = *data_->node;
  const auto& col_x = data_->col_x;
  const int n = rows();
  const int ncols = t.ncols();
  std::vector<double> top(n + 1);
  top[0] = y;
  for (int v = 0; v < n; ++v) top[v + 1] = top[v] + row_height(v);
  cairo_t* cr = painter.cr();

  // Backgrounds, one path per colour; neighbouring cells of a colour make one rectangle.
  struct Fill {
    Color color;
    std::vector<RuleGroup::Rect> rects;
  };
  std::vector<Fill> fills;
  for (int v = 0; v < n; ++v) {
    int r = original(v);
    std::size_t open_fill = SIZE_MAX;  // the fill whose last rectangle may still grow
    for (int c = 0; c < ncols; ++c) {
      const CellInfo& cell = t.info(c, r);
      if (cell.owner != r * ncols + c || !cell.has_background) {
        open_fill = SIZE_MAX;
        continue;
      }
      double x0 = x + col_x[c];
      double x1 = x + col_x[c + cell.span_cols];
      double y1 = top[std::min(v + cell.span_rows, n)];
      if (open_fill != SIZE_MAX && fills[open_fill].color == cell.background &&
          cell.span_rows == 1) {
        RuleGroup::Rect& last = fills[open_fill].rects.back();
        if (std::abs(last.x + last.w - x0) < kFuzz) {
          last.w = x1 - last.x;
          continue;
        }
      }
      auto it = std::find_if(fills.begin(), fills.end(),
                             [&](const Fill& f) { return f.color == cell.background; });
      if (it == fills.end()) it = fills.insert(fills.end(), Fill{cell.background, {}});
      it->rects.push_back(RuleGroup::Rect{x0, top[v], x1 - x0, y1 - top[v]});
      open_fill = cell.span_rows == 1 ? static_cast<std::size_t>(it - fills.begin()) : SIZE_MAX;
    }
  }
  for (const Fill& f : fills) {
    cairo_new_path(cr);
    for (const auto& rect : f.rects) cairo_rectangle(cr, rect.x, rect.y, rect.w, rect.h);
    painter.set_color(f.color);
    cairo_fill(cr);
  }

  // Content.
  for (int v = 0; v < n; ++v) {
    int r = original(v);
    for (int c = 0; c < ncols; ++c) {
      const CellInfo& cell = t.info(c, r);
      if (cell.owner != r * ncols + c) continue;
      double content = cell_blocks(v, c, [](const LaidBlock&) {});
      const Padding& pad = cell.padding;
      double inner_x = x + col_x[c] + pad.left;
      double inner_w = col_x[c + cell.span_cols] - col_x[c] - pad.left - pad.right;
      double inner_top = top[v] + pad.top;
      double inner_h = top[std::min(v + cell.span_rows, n)] - top[v] - pad.top - pad.bottom;
      double by = inner_top;
      if (cell.valign == VAlign::middle) by += (inner_h - content) / 2;
      if (cell.valign == VAlign::bottom) by += inner_h - content;
      cell_blocks(v, c, [&](const LaidBlock& block) {
        double bx = inner_x;
        if (cell.align == HAlign::center) bx += (inner_w - block.width()) / 2;
        if (cell.align == HAlign::right) bx += inner_w - block.width();
        block.draw(painter, bx, by);
        by += block.height();
      });
    }
  }

  // Rules, one path per width and colour.
  std::vector<RuleGroup> groups;
  using Rule = TableStyle::Rule;
  for (const LineRule& rule : t.lines()) {
    auto it = std::find_if(groups.begin(), groups.end(), [&](const RuleGroup& g) {
      return g.width == rule.width && g.color == rule.color;
    });
    if (it == groups.end())
      it = groups.insert(groups.end(), RuleGroup{rule.width, rule.color, {}, {}, {}, {}});
    RuleGroup& g = *it;
    const ResolvedRange& range = rule.range;
    const double left = x + col_x[range.c0];
    const double right = x + col_x[range.c1 + 1];
    bool inner = rule.rule == Rule::grid || rule.rule == Rule::inner_grid;
    bool box = rule.rule == Rule::grid || rule.rule == Rule::box;
    int segment_start = -1;
    for (int v = 0; v < n; ++v) {
      int r = original(v);
      bool in = range.contains_row(r);
      if (in && segment_start < 0) segment_start = v;
      bool segment_ends = in && (v + 1 == n || !range.contains_row(original(v + 1)));
      if (!in) continue;
      double y0 = top[v];
      double y1 = top[v + 1];
      for (int c = range.c0; c <= range.c1; ++c) {
        double x0 = x + col_x[c];
        double x1 = x + col_x[c + 1];
        switch (rule.rule) {
          case Rule::above:
            if (r == 0 || !t.same_owner(c, r - 1, c, r)) g.add_horizontal(y0, x0, x1);
            break;
          case Rule::below:
            if (r + 1 >= t.nrows() || !t.same_owner(c, r, c, r + 1)) g.add_horizontal(y1, x0, x1);
            break;
          case Rule::before:
            if (c == 0 || !t.same_owner(c - 1, r, c, r)) g.add_vertical(c, x0, y0, y1);
            break;
          case Rule::after:
            if (c + 1 >= ncols || !t.same_owner(c, r, c + 1, r)) g.add_vertical(c + 1, x1, y0, y1);
            break;
          default:
            break;
        }
        if (inner) {
          if (c < range.c1 && !t.same_owner(c, r, c + 1, r)) g.add_vertical(c + 1, x1, y0, y1);
          if (!segment_ends) {
            int below = original(v + 1);
            if (below != r + 1 || !t.same_owner(c, r, c, below)) g.add_horizontal(y1, x0, x1);
          }
        }
      }
      if (segment_ends) {
        if (box)
          g.rects.push_back({left, top[segment_start], right - left, y1 - top[segment_start]});
        segment_start = -1;
      }
    }
  }
  if (!groups.empty()) {
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_SQUARE);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER);
    for (RuleGroup& g : groups) stroke_group(cr, g);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
  }
}

}  // namespace

std::unique_ptr<LaidBlock> make_laid_table(std::shared_ptr<const TableData> data) {
  int repeat = data->node->repeat_rows();
  int rows = data->node->nrows();
  return std::make_unique<LaidTable>(std::move(data), repeat, rows);
}

}  // namespace tarvelo::pdf
