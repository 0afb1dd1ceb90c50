// Blocks: the pieces a page flow is made of (paragraphs, spacers, images,
// tables, drawings, keep-together groups).
//
// A Block is a cheap handle to an immutable description. Blocks are made by
// the factory functions of their headers (paragraph(), spacer(), image(),
// table(), drawing(), keep_together()) and may be copied freely, nested in
// table cells and shared between threads: rendering never changes them.
#pragma once

#include <memory>
#include <vector>

namespace tarvelo::pdf {

class BlockNode;

class Block {
 public:
  explicit Block(std::shared_ptr<const BlockNode> node) : node_(std::move(node)) {}
  const BlockNode& node() const { return *node_; }

 private:
  std::shared_ptr<const BlockNode> node_;
};

// A page flow: blocks placed top to bottom, breaking across pages.
using Story = std::vector<Block>;

}  // namespace tarvelo::pdf
