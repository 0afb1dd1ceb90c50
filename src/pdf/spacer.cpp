// The spacer block.
#include "pdf/spacer.h"

#include "pdf/layout.h"

namespace tarvelo::pdf {
namespace {

class LaidSpacer : public LaidBlock {
 public:
  // The spacer takes the full width it is given and draws nothing. is_spacer lets the page flow
  // tell it apart from content.
  LaidSpacer(double width, double height) {
    width_ = width;
    height_ = height;
  }
  void draw(Painter&, double, double) const override {}
  bool is_spacer() const override { return true; }
};

class SpacerNode : public BlockNode {
 public:
  // A negative height is stored as 0, so a spacer never pulls later blocks upward.
  SpacerNode(double height, bool closing) : height_(height < 0 ? 0 : height), closing_(closing) {}
  std::unique_ptr<LaidBlock> layout(LayoutContext&, double width) const override {
    return std::make_unique<LaidSpacer>(width, height_);
  }
  // Marks the closing_spacer variant. The layout applies the closing rules only to spacers that
  // report true.
  bool is_closing_spacer() const override { return closing_; }
  std::string_view kind() const override { return "spacer"; }

 private:
  double height_;
  bool closing_;
};

}  // namespace

Block spacer(double height) { return Block(std::make_shared<SpacerNode>(height, false)); }

Block closing_spacer(double height) { return Block(std::make_shared<SpacerNode>(height, true)); }

}  // namespace tarvelo::pdf
