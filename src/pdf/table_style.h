// The look of a table: commands over ranges of cells, applied in order.
//
// A CellRange names columns first_col..last_col and rows first_row..last_row,
// both ends included; negative indices count from the end (-1 is the last).
// Ranges are clipped to the table, so a style may name rows a short table
// does not have. Where commands overlap, the later one wins (backgrounds,
// padding, alignment) or draws on top (rules).
//
// Defaults of every cell: padding 6 left and right, 3 top and bottom;
// content aligned left and to the bottom; no background and no rules.
#pragma once

#include <variant>
#include <vector>

#include "pdf/align.h"
#include "pdf/color.h"

namespace tarvelo::pdf {

struct CellRange {
  int first_col = 0;
  int first_row = 0;
  int last_col = -1;
  int last_row = -1;

  static constexpr CellRange all() { return {}; }
  static constexpr CellRange cell(int col, int row) { return {col, row, col, row}; }
  static constexpr CellRange row(int row) { return {0, row, -1, row}; }
  static constexpr CellRange rows(int first, int last) { return {0, first, -1, last}; }
  static constexpr CellRange column(int col) { return {col, 0, col, -1}; }
  static constexpr CellRange columns(int first, int last) { return {first, 0, last, -1}; }
};

struct Padding {
  double left = 6;
  double right = 6;
  double top = 3;
  double bottom = 3;
};

class TableStyle {
 public:
  enum class Rule { grid, inner_grid, box, above, below, before, after };

  struct Background {
    CellRange range;
    std::vector<Color> colors;  // one colour, or bands cycling row by row
  };
  struct Line {
    CellRange range;
    Rule rule;
    double width;
    Color color;
  };
  struct PaddingCommand {
    CellRange range;
    Padding padding;
  };
  struct VAlignCommand {
    CellRange range;
    VAlign valign;
  };
  struct HAlignCommand {
    CellRange range;
    HAlign align;
  };
  struct Span {
    CellRange range;
  };
  using Command =
      std::variant<Background, Line, PaddingCommand, VAlignCommand, HAlignCommand, Span>;

  // Fills the cells of the range.
  TableStyle& background(CellRange range, Color color);
  // Fills the rows of the range with the colours in turn, starting with the
  // first colour on the range's first row (bands keep their colours when the
  // table continues on the next page).
  TableStyle& row_backgrounds(CellRange range, std::vector<Color> colors);
  // Box around the range plus every inner rule.
  TableStyle& grid(CellRange range, double width, Color color);
  TableStyle& inner_grid(CellRange range, double width, Color color);
  // One rectangle around the range (around its part on each page).
  TableStyle& box(CellRange range, double width, Color color);
  // A rule above (below) every row of the range, across its columns.
  TableStyle& line_above(CellRange range, double width, Color color);
  TableStyle& line_below(CellRange range, double width, Color color);
  // A rule left (right) of every column of the range, along its rows.
  TableStyle& line_before(CellRange range, double width, Color color);
  TableStyle& line_after(CellRange range, double width, Color color);
  TableStyle& padding(CellRange range, Padding padding);
  TableStyle& valign(CellRange range, VAlign valign);
  // Moves content narrower than the cell (images, tables); paragraphs fill
  // the cell and align by their own style.
  TableStyle& align(CellRange range, HAlign align);
  // Joins the range into one cell whose content is that of its top-left cell.
  TableStyle& span(CellRange range);

  const std::vector<Command>& commands() const { return commands_; }

 private:
  TableStyle& add(Command command);

  std::vector<Command> commands_;
};

}  // namespace tarvelo::pdf
