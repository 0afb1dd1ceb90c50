// Internal: a table as the rest of the layer sees it once its TableSpec is
// checked: the style resolved per cell, and the table laid out at its
// column widths. laid_table.cpp splits and draws it.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "pdf/layout.h"
#include "pdf/table.h"

namespace tarvelo::pdf {

inline constexpr double kTableFuzz = 1e-6;

struct ResolvedRange {
  int c0, r0, c1, r1;
  bool contains_row(int r) const { return r >= r0 && r <= r1; }
};

struct CellInfo {
  int owner = 0;  // index of the top-left cell of its span (itself when not spanned)
  int span_cols = 1;
  int span_rows = 1;
  Padding padding;
  VAlign valign = VAlign::bottom;
  HAlign align = HAlign::left;
  bool has_background = false;
  Color background;
};

struct LineRule {
  ResolvedRange range;
  TableStyle::Rule rule;
  double width;
  Color color;
};

class TableNode;

// The laid-out blocks of one cell: blocks [first, first + count) of the table's.
struct CellContent {
  std::uint32_t first = 0;
  std::uint32_t count = 0;
  double height = 0;  // sum of heights
};

struct TableData {
  const TableNode* node = nullptr;
  std::vector<double> col_x;  // ncols + 1 edges from the table's left
  std::vector<double> row_h;
  std::vector<CellContent> content;  // per cell; empty for covered cells
  // Every cell's blocks in one list, as a long table has thousands of cells.
  std::vector<std::unique_ptr<LaidBlock>> blocks;
};

class TableNode : public BlockNode {
 public:
  // Checks the TableSpec and resolves the style; throws PdfError (see table()).
  explicit TableNode(TableSpec spec);
  std::unique_ptr<LaidBlock> layout(LayoutContext& context, double width) const override;
  std::string_view kind() const override { return "table"; }

  int ncols() const { return ncols_; }
  int nrows() const { return nrows_; }
  int repeat_rows() const { return repeat_; }
  const CellInfo& info(int c, int r) const { return cells_[r * ncols_ + c]; }
  bool same_owner(int c1, int r1, int c2, int r2) const {
    return info(c1, r1).owner == info(c2, r2).owner;
  }
  // Whether row r must stay on the page of row r + 1 (a span joins them).
  bool bound_to_next(int r) const { return bound_[r]; }
  const std::vector<LineRule>& lines() const { return lines_; }
  HAlign align() const { return spec_.align; }
  bool keep_whole() const { return spec_.keep_whole; }
  bool fixed_height(int r) const {
    return r < static_cast<int>(spec_.row_heights.size()) && spec_.row_heights[r].has_value();
  }

 private:
  TableSpec spec_;
  int ncols_ = 0;
  int nrows_ = 0;
  int repeat_ = 0;
  std::vector<CellInfo> cells_;
  std::vector<LineRule> lines_;
  std::vector<bool> bound_;
};

// The laid-out table as one block of all its rows (laid_table.cpp).
std::unique_ptr<LaidBlock> make_laid_table(std::shared_ptr<const TableData> data);

}  // namespace tarvelo::pdf
