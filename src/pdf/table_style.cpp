// Recording table style commands.
#include "pdf/table_style.h"

namespace tarvelo::pdf {

TableStyle& TableStyle::background(CellRange range, Color color) {
  commands_.push_back(Background{range, {color}});
  return *this;
}

TableStyle& TableStyle::row_backgrounds(CellRange range, std::vector<Color> colors) {
  if (!colors.empty()) commands_.push_back(Background{range, std::move(colors)});
  return *this;
}

TableStyle& TableStyle::grid(CellRange range, double width, Color color) {
  commands_.push_back(Line{range, Rule::grid, width, color});
  return *this;
}

TableStyle& TableStyle::inner_grid(CellRange range, double width, Color color) {
  commands_.push_back(Line{range, Rule::inner_grid, width, color});
  return *this;
}

TableStyle& TableStyle::box(CellRange range, double width, Color color) {
  commands_.push_back(Line{range, Rule::box, width, color});
  return *this;
}

TableStyle& TableStyle::line_above(CellRange range, double width, Color color) {
  commands_.push_back(Line{range, Rule::above, width, color});
  return *this;
}

TableStyle& TableStyle::line_below(CellRange range, double width, Color color) {
  commands_.push_back(Line{range, Rule::below, width, color});
  return *this;
}

TableStyle& TableStyle::line_before(CellRange range, double width, Color color) {
  commands_.push_back(Line{range, Rule::before, width, color});
  return *this;
}

TableStyle& TableStyle::line_after(CellRange range, double width, Color color) {
  commands_.push_back(Line{range, Rule::after, width, color});
  return *this;
}

TableStyle& TableStyle::padding(CellRange range, Padding padding) {
  commands_.push_back(PaddingCommand{range, padding});
  return *this;
}

TableStyle& TableStyle::valign(CellRange range, VAlign valign) {
  commands_.push_back(VAlignCommand{range, valign});
  return *this;
}

TableStyle& TableStyle::align(CellRange range, HAlign align) {
  commands_.push_back(HAlignCommand{range, align});
  return *this;
}

TableStyle& TableStyle::span(CellRange range) {
  commands_.push_back(Span{range});
  return *this;
}

}  // namespace tarvelo::pdf
