// The shaping cache of a rendering and stacks of blocks.
#include "pdf/layout.h"

#include <algorithm>

namespace tarvelo::pdf {

const std::vector<ShapedGlyph>& LayoutContext::shaped(const FontInstance& font,
                                                      std::string_view text) {
  Cache& cache = shaped_[&font];
  if (auto it = cache.find(text); it != cache.end()) return it->second;
  std::vector<ShapedGlyph> glyphs;
  engine_.shape(font, text, glyphs);
  return cache.emplace(std::string(text), std::move(glyphs)).first->second;
}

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
