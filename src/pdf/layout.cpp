// Stacks of blocks.
#include "pdf/layout.h"

#include <algorithm>

namespace tarvelo::pdf {

// Each block is laid out at the full width given, whatever the others end up taking, so a narrow
// block doesn't narrow the rest; an empty list gives a zero-sized stack.
LaidStack layout_stack(LayoutContext& context, const std::vector<Block>& blocks, double width) {
  LaidStack stack;
  stack.blocks.reserve(blocks.size());
  for (const Block& block : blocks) {
    auto laid = block.node().layout(context, width);
    stack.width = std::max(stack.width, laid->width());
    stack.height += laid->height();
    stack.blocks.push_back(std::move(laid));
  }
  return stack;
}

}  // namespace tarvelo::pdf
