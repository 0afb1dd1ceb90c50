// Internal: how blocks are laid out and drawn.
//
// A BlockNode is the immutable description behind a Block. Laying it out at a
// width gives a LaidBlock, which belongs to one rendering: it knows its size,
// draws itself, and may split into a part that fits a height and the rest.
// Laid blocks may use the rendering's LayoutContext (its arena, its shaped
// text and fonts), so they must not outlive it.
// Coordinates here are cairo's: points from the top-left corner, y down.
#pragma once

#include <bit>
#include <cstdint>
#include <memory>
#include <memory_resource>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "pdf/align.h"
#include "pdf/block.h"
#include "pdf/text_engine.h"

namespace tarvelo::pdf {

class Painter;
class LayoutContext;

class LaidBlock {
 public:
  virtual ~LaidBlock() = default;

  double width() const { return width_; }
  double height() const { return height_; }

  // Draws the block with its top-left corner at (x, y).
  virtual void draw(Painter& painter, double x, double y) const = 0;

  // Splits the block so that the first part is at most `height` tall; returns
  // false (and leaves the outputs alone) when no useful first part fits.
  // `page` is the height of a whole empty frame: what would not fit even
  // there may break where it otherwise stays whole (a table row).
  virtual bool split(LayoutContext& context, double height, double page,
                     std::unique_ptr<LaidBlock>& first, std::unique_ptr<LaidBlock>& rest) const {
    return false;
  }

  // Spacers vanish at the top of a continued page and at a page's end.
  virtual bool is_spacer() const { return false; }

  // Where the block sits when the page frame is wider than the block
  // (table cells use their own alignment instead).
  HAlign flow_align() const { return flow_align_; }

 protected:
  double width_ = 0;
  double height_ = 0;
  HAlign flow_align_ = HAlign::left;
};

class KeepTogetherNode;

class BlockNode {
 public:
  virtual ~BlockNode() = default;
  virtual std::unique_ptr<LaidBlock> layout(LayoutContext& context, double width) const = 0;
  // Non-null for a keep-together group, which the page flow treats itself.
  virtual const KeepTogetherNode* as_keep_together() const { return nullptr; }
  // True for the spacer before a closing block (closing_spacer()), which the
  // page flow treats itself.
  virtual bool is_closing_spacer() const { return false; }
  // What the block is, for error messages ("paragraph", "table row", ...).
  virtual std::string_view kind() const = 0;
};

// State of one rendering: the thread's text engine, whose shaped texts the
// rendering uses (documents repeat many short texts), and an arena.
class LayoutContext {
 public:
  explicit LayoutContext(TextEngine& engine) : engine_(engine) {}
  LayoutContext(const LayoutContext&) = delete;
  LayoutContext& operator=(const LayoutContext&) = delete;

  TextEngine& engine() { return engine_; }

  // Memory for laid-out content, released at once when the rendering ends.
  std::pmr::memory_resource& arena() { return arena_; }

  // The glyphs of `text` in `font`; the reference stays valid until the next
  // call (copy what is kept).
  const std::vector<ShapedGlyph>& shaped(const FontInstance& font, std::string_view text) {
    return engine_.shaped(font, text);
  }

  // What a block laid out at `width` keeps for another place that shows the
  // same block at the same width (equal table cells share one block): empty
  // the first time; the block stores its result there. Valid for the rendering.
  std::shared_ptr<const void>& laid_once(const BlockNode* node, double width) {
    return laid_once_[LaidKey{node, width}];
  }

 private:
  struct LaidKey {
    const BlockNode* node;
    double width;
    bool operator==(const LaidKey&) const = default;
  };
  struct LaidKeyHash {
    std::size_t operator()(const LaidKey& key) const {
      const auto mixed = (reinterpret_cast<std::uintptr_t>(key.node) >> 4) ^
                         (std::bit_cast<std::uint64_t>(key.width) * 0x9e3779b97f4a7c15ULL);
      return static_cast<std::size_t>(mixed ^ (mixed >> 29));
    }
  };

  TextEngine& engine_;
  std::pmr::monotonic_buffer_resource arena_{64 * 1024};
  // Declared after the arena that holds it, so it goes first.
  std::pmr::unordered_map<LaidKey, std::shared_ptr<const void>, LaidKeyHash> laid_once_{&arena_};
};

// Lays out a list of blocks stacked at one width (a table cell, a group).
struct LaidStack {
  std::vector<std::unique_ptr<LaidBlock>> blocks;
  double width = 0;   // widest block
  double height = 0;  // sum of heights
};
LaidStack layout_stack(LayoutContext& context, const std::vector<Block>& blocks, double width);

}  // namespace tarvelo::pdf
