// Internal: the node behind keep_together(), which the page flow unpacks.
#pragma once

#include <vector>

#include "pdf/layout.h"

namespace tarvelo::pdf {

class KeepTogetherNode : public BlockNode {
 public:
  explicit KeepTogetherNode(std::vector<Block> blocks) : blocks_(std::move(blocks)) {}
  std::unique_ptr<LaidBlock> layout(LayoutContext& context, double width) const override;
  const KeepTogetherNode* as_keep_together() const override { return this; }
  std::string_view kind() const override { return "keep-together group"; }
  const std::vector<Block>& blocks() const { return blocks_; }

 private:
  std::vector<Block> blocks_;
};

}  // namespace tarvelo::pdf
