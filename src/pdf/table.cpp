// Tables: checking the TableSpec, resolving the style per cell and laying out
// the cells and row heights.
#include "pdf/table.h"

#include <algorithm>
#include <string>

#include "pdf/errors.h"
#include "pdf/table_node.h"

namespace tarvelo::pdf {
namespace {

// Resolves negative indices and clips to the table; false for an empty range.
bool resolve(const CellRange& in, int ncols, int nrows, ResolvedRange& out) {
  // Negative indices count from the end: -1 in 4 columns is 3. For example, columns (0, -1) and
  // rows (1, -2) of a 4×5 table resolve to columns 0–3 and rows 1–3.
  auto fix = [](int v, int n) { return v < 0 ? n + v : v; };
  out.c0 = std::max(fix(in.first_col, ncols), 0);
  out.c1 = std::min(fix(in.last_col, ncols), ncols - 1);
  out.r0 = std::max(fix(in.first_row, nrows), 0);
  out.r1 = std::min(fix(in.last_row, nrows), nrows - 1);
  // A range clipped away entirely, such as first row 7 in a table of 5 rows, is empty, and its
  // command is ignored.
  return out.c0 <= out.c1 && out.r0 <= out.r1;
}

}  // namespace

TableNode::TableNode(TableSpec spec) : spec_(std::move(spec)) {
  ncols_ = static_cast<int>(spec_.column_widths.size());
  nrows_ = static_cast<int>(spec_.rows.size());
  // A repeat count outside [0, rows] is clamped rather than rejected.
  repeat_ = std::clamp(spec_.repeat_rows, 0, nrows_);
  for (double w : spec_.column_widths) {
    // The negated test also rejects NaN widths.
    if (!(w >= 0)) throw PdfError("table column width must not be negative");
  }
  for (const auto& h : spec_.row_heights) {
    if (h && !(*h >= 0)) throw PdfError("table row height must not be negative");
  }
  for (int r = 0; r < nrows_; ++r) {
    if (static_cast<int>(spec_.rows[r].size()) != ncols_) {
      throw PdfError("table row " + std::to_string(r) + " has " +
                     std::to_string(spec_.rows[r].size()) + " cells for " + std::to_string(ncols_) +
                     " columns");
    }
  }
  // Cells are stored row-major at r × ncols + c. Each cell starts as its own owner, which means it
  // is not covered by any span.
  cells_.resize(static_cast<std::size_t>(ncols_) * nrows_);
  for (std::size_t i = 0; i < cells_.size(); ++i) cells_[i].owner = static_cast<int>(i);
  // bound_[r] is set when a span holds row r together with row r + 1.
  bound_.assign(nrows_, false);

  // Commands apply in order, so for a given cell a later background, padding or alignment replaces
  // an earlier one.
  for (const auto& command : spec_.style.commands()) {
    std::visit(
        [&](const auto& cmd) {
          using T = std::decay_t<decltype(cmd)>;
          ResolvedRange g;
          if (!resolve(cmd.range, ncols_, nrows_, g)) return;
          if constexpr (std::is_same_v<T, TableStyle::Line>) {
            lines_.push_back(LineRule{g, cmd.rule, cmd.width, cmd.color});
          } else if constexpr (std::is_same_v<T, TableStyle::Span>) {
            // The span is rejected if any cell in its range is already covered by another span or
            // already owns one.
            for (int r = g.r0; r <= g.r1; ++r)
              for (int c = g.c0; c <= g.c1; ++c)
                if (info(c, r).owner != r * ncols_ + c || info(c, r).span_cols > 1 ||
                    info(c, r).span_rows > 1)
                  throw PdfError("table spans overlap");
            if (g.r0 < repeat_ && g.r1 >= repeat_)
              throw PdfError("a table span crosses the end of the repeated header rows");
            int owner = g.r0 * ncols_ + g.c0;
            for (int r = g.r0; r <= g.r1; ++r)
              for (int c = g.c0; c <= g.c1; ++c) cells_[r * ncols_ + c].owner = owner;
            cells_[owner].span_cols = g.c1 - g.c0 + 1;
            cells_[owner].span_rows = g.r1 - g.r0 + 1;
            // Each row of the span except its last is bound to the next one.
            for (int r = g.r0; r < g.r1; ++r) bound_[r] = true;
          } else {
            for (int r = g.r0; r <= g.r1; ++r) {
              for (int c = g.c0; c <= g.c1; ++c) {
                CellInfo& cell = cells_[r * ncols_ + c];
                if constexpr (std::is_same_v<T, TableStyle::Background>) {
                  cell.has_background = true;
                  // Colours cycle by row within the range. Two colours over rows 1–4 give rows 1
                  // and 3 the first colour and rows 2 and 4 the second.
                  cell.background = cmd.colors[(r - g.r0) % cmd.colors.size()];
                } else if constexpr (std::is_same_v<T, TableStyle::PaddingCommand>) {
                  cell.padding = cmd.padding;
                } else if constexpr (std::is_same_v<T, TableStyle::VAlignCommand>) {
                  cell.valign = cmd.valign;
                } else if constexpr (std::is_same_v<T, TableStyle::HAlignCommand>) {
                  cell.align = cmd.align;
                }
              }
            }
          }
        },
        command);
  }
}

// The given width is ignored, because the table is exactly as wide as its column widths.
std::unique_ptr<LaidBlock> TableNode::layout(LayoutContext& context, double) const {
  auto data = std::make_shared<TableData>();
  data->node = this;
  data->col_x.resize(ncols_ + 1);
  // col_x holds the prefix sums of the column widths; widths 50 and 30 give 0, 50 and 80.
  for (int c = 0; c < ncols_; ++c) data->col_x[c + 1] = data->col_x[c] + spec_.column_widths[c];
  data->content.resize(cells_.size());
  data->blocks.reserve(cells_.size());
  data->row_h.assign(nrows_, 0);

  for (int r = 0; r < nrows_; ++r) {
    for (int c = 0; c < ncols_; ++c) {
      const CellInfo& cell = info(c, r);
      if (cell.owner != r * ncols_ + c) continue;
      // The inner width spans every column the cell covers, minus its padding. A negative result
      // is laid out at 0.
      double inner =
          data->col_x[c + cell.span_cols] - data->col_x[c] - cell.padding.left - cell.padding.right;
      CellContent& content = data->content[r * ncols_ + c];
      // A cell's laid blocks sit contiguously in `blocks`, indexed by first and count.
      content.first = static_cast<std::uint32_t>(data->blocks.size());
      for (const Block& block : spec_.rows[r][c].blocks()) {
        auto laid = block.node().layout(context, std::max(inner, 0.0));
        content.height += laid->height();
        data->blocks.push_back(std::move(laid));
      }
      content.count = static_cast<std::uint32_t>(data->blocks.size()) - content.first;
    }
  }
  auto fixed = [&](int r) -> const std::optional<double>& {
    static const std::optional<double> none;
    // Rows beyond row_heights have no fixed height.
    return r < static_cast<int>(spec_.row_heights.size()) ? spec_.row_heights[r] : none;
  };
  for (int r = 0; r < nrows_; ++r) {
    if (fixed(r)) {
      data->row_h[r] = *fixed(r);
      continue;
    }
    double h = 0;
    for (int c = 0; c < ncols_; ++c) {
      const CellInfo& cell = info(c, r);
      // Only cells that span one row set a row's natural height; cells spanning several rows are
      // handled below.
      if (cell.owner != r * ncols_ + c || cell.span_rows != 1) continue;
      h = std::max(h,
                   data->content[r * ncols_ + c].height + cell.padding.top + cell.padding.bottom);
    }
    data->row_h[r] = h;
  }
  // A cell spanning rows that needs more room than they have grows its last
  // row that is not of fixed height.
  for (int r = 0; r < nrows_; ++r) {
    for (int c = 0; c < ncols_; ++c) {
      const CellInfo& cell = info(c, r);
      if (cell.owner != r * ncols_ + c || cell.span_rows == 1) continue;
      double need = data->content[r * ncols_ + c].height + cell.padding.top + cell.padding.bottom;
      double have = 0;
      for (int k = r; k < r + cell.span_rows; ++k) have += data->row_h[k];
      if (need <= have) continue;
      // Example: a span over rows 2–3 that needs 50 where the rows give 30 + 15 grows row 3 to 20
      // when row 3 is not fixed. When every spanned row is fixed, nothing grows.
      for (int k = r + cell.span_rows - 1; k >= r; --k) {
        if (!fixed(k)) {
          data->row_h[k] += need - have;
          break;
        }
      }
    }
  }
  return make_laid_table(std::move(data));
}

Block table(TableSpec spec) { return Block(std::make_shared<TableNode>(std::move(spec))); }

}  // namespace tarvelo::pdf
