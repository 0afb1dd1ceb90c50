// Recording table style commands.
#include "pdf/table_style.h"

#include <utility>

namespace tarvelo::pdf {

// Appends in call order and returns the style so calls chain; this order is what later decides
// overlaps, where the later command wins or draws on top.
TableStyle& TableStyle::add(Command command) {
  commands_.push_back(std::move(command));
  return *this;
}

// A single colour is stored as a one-entry list, so plain fills and row bands share one Background
// command.
TableStyle& TableStyle::background(CellRange range, Color color) {
  return add(Background{range, {color}});
}
TableStyle& TableStyle::row_backgrounds(CellRange range, std::vector<Color> colors) {
  // With no colours nothing is recorded, so there is never a Background with no colour to cycle
  // through.
  if (colors.empty()) return *this;
  return add(Background{range, std::move(colors)});
}

// Each rule helper records a Line tagged with its Rule kind; width and colour are stored as given,
// unchecked here.
TableStyle& TableStyle::grid(CellRange range, double width, Color color) {
  return add(Line{range, Rule::grid, width, color});
}
TableStyle& TableStyle::inner_grid(CellRange range, double width, Color color) {
  return add(Line{range, Rule::inner_grid, width, color});
}
TableStyle& TableStyle::box(CellRange range, double width, Color color) {
  return add(Line{range, Rule::box, width, color});
}
TableStyle& TableStyle::line_above(CellRange range, double width, Color color) {
  return add(Line{range, Rule::above, width, color});
}
TableStyle& TableStyle::line_below(CellRange range, double width, Color color) {
  return add(Line{range, Rule::below, width, color});
}
TableStyle& TableStyle::line_before(CellRange range, double width, Color color) {
  return add(Line{range, Rule::before, width, color});
}
TableStyle& TableStyle::line_after(CellRange range, double width, Color color) {
  return add(Line{range, Rule::after, width, color});
}

TableStyle& TableStyle::padding(CellRange range, Padding padding) {
  return add(PaddingCommand{range, padding});
}
TableStyle& TableStyle::valign(CellRange range, VAlign valign) {
  return add(VAlignCommand{range, valign});
}
TableStyle& TableStyle::align(CellRange range, HAlign align) {
  return add(HAlignCommand{range, align});
}
// Only the range is recorded; overlapping spans are checked later by table().
TableStyle& TableStyle::span(CellRange range) { return add(Span{range}); }

}  // namespace tarvelo::pdf
