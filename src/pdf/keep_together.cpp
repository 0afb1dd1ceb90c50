// The keep-together group. The page flow reads its blocks through
// KeepTogetherNode; inside a table cell it is simply a stack of blocks.
#include "pdf/keep_together.h"

#include "pdf/keep_together_node.h"
#include "pdf/painter.h"

namespace tarvelo::pdf {
namespace {

class LaidGroup : public LaidBlock {
 public:
  // As wide as it was laid out: its blocks keep their own flow alignment.
  LaidGroup(LaidStack stack, double width) : stack_(std::move(stack)) {
    width_ = width;
    height_ = stack_.height;
  }
  void draw(Painter& painter, double x, double y) const override {
    for (const auto& block : stack_.blocks) {
      double bx = x;
      if (block->flow_align() == HAlign::center) bx += (width_ - block->width()) / 2;
      if (block->flow_align() == HAlign::right) bx += width_ - block->width();
      block->draw(painter, bx, y);
      y += block->height();
    }
  }

 private:
  LaidStack stack_;
};

}  // namespace

std::unique_ptr<LaidBlock> KeepTogetherNode::layout(LayoutContext& context, double width) const {
  return std::make_unique<LaidGroup>(layout_stack(context, blocks_, width), width);
}

Block keep_together(std::vector<Block> blocks) {
  return Block(std::make_shared<KeepTogetherNode>(std::move(blocks)));
}

}  // namespace tarvelo::pdf
