// Table blocks.
//
// A table has fixed column widths; each row is as tall as its tallest cell
// (content plus padding) unless it has a fixed height, in which case content
// that does not fit runs over. A cell holds a list of blocks (paragraphs,
// images, nested tables, ...), or nothing. In a page flow a table splits
// between rows across pages, printing its first `repeat_rows` rows again at
// the top of each page it continues on; rows joined by a span stay together.
// A row that would not fit even on an empty page (with the header rows)
// splits between the lines of its cells instead, unless it has a fixed
// height or spans rows, which makes it a LayoutError.
#pragma once

#include <optional>
#include <span>
#include <vector>

#include "pdf/align.h"
#include "pdf/block.h"
#include "pdf/table_style.h"

namespace tarvelo::pdf {

// The blocks of one cell, top to bottom. Most cells hold one block, which is
// kept without a list (a long table has thousands of cells).
class Cell {
 public:
  Cell() = default;
  Cell(Block block) : single_(std::move(block)) {}           // NOLINT: a block is a cell
  Cell(std::vector<Block> list) : list_(std::move(list)) {}  // NOLINT
  std::span<const Block> blocks() const {
    if (single_) return {&*single_, 1};
    return list_;
  }

 private:
  std::optional<Block> single_;
  std::vector<Block> list_;
};

using TableRow = std::vector<Cell>;

struct TableSpec {
  std::vector<TableRow> rows;                      // each with one cell per column
  std::vector<double> column_widths;               // points
  std::vector<std::optional<double>> row_heights;  // fixed heights; missing or empty: from content
  int repeat_rows = 0;                             // header rows repeated on every page
  HAlign align = HAlign::center;                   // in a page frame that is wider
  TableStyle style;
  // A card or a short list of rows read as one: in a page flow it moves whole
  // to the next page rather than split between its rows, unless it is taller
  // than a whole page.
  bool keep_whole = false;
};

// Checks the TableSpec now: throws PdfError when a row has the wrong number of
// cells, a width or height is negative, spans overlap, or a span crosses the
// end of the repeated header rows.
Block table(TableSpec spec);

}  // namespace tarvelo::pdf
