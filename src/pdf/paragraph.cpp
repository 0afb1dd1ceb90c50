// Paragraphs: shaping the spans of each line and breaking them into lines.
#include "pdf/paragraph.h"

#include <algorithm>
#include <cmath>
#include <memory_resource>

#include "pdf/errors.h"
#include "pdf/layout.h"
#include "pdf/markup.h"
#include "pdf/painter.h"

namespace tarvelo::pdf {
namespace {

// The tolerance lets a width that equals the limit up to rounding count as fitting.
constexpr double kFuzz = 1e-6;

// Positions are relative to the line and its baseline, so the same broken lines can be drawn at
// any origin and on either side of a page split.
struct LaidGlyph {
  std::uint32_t id;
  float x;  // from the line's left edge, alignment included
  float y;  // offset from the baseline
};

// A run of consecutive glyphs in one line sharing a font and colour, so drawing looks up one
// painter batch per piece instead of per glyph.
struct Piece {
  const FontInstance* font;
  Color color;
  std::uint32_t first;  // into glyphs
  std::uint32_t count;
};

struct Line {
  std::uint32_t first_piece;
  std::uint32_t piece_count;
};

// Allocated in the rendering's arena, as there is one for every cell.
struct Lines {
  // All three vectors allocate from the arena that is passed in.
  explicit Lines(std::pmr::memory_resource* arena) : glyphs(arena), pieces(arena), lines(arena) {}
  std::pmr::vector<LaidGlyph> glyphs;
  std::pmr::vector<Piece> pieces;
  std::pmr::vector<Line> lines;
  double ascent = 0;
  double leading = 0;
};

// One glyph of a hard line while it is being broken.
struct Item {
  const FontInstance* font;
  Color color;
  std::uint32_t id;
  float advance;
  float x_offset;
  float y_offset;
  bool space;
  bool cluster_start;
};

// Shows the lines [first, last) of a shared Lines. Splitting makes two windows over the same Lines
// without breaking the text again. Its height is before + after + count × leading; for example, 3
// lines at 12 with 4 before give 40.
class LaidParagraph : public LaidBlock {
 public:
  LaidParagraph(std::shared_ptr<const Lines> lines, std::size_t first, std::size_t last,
                double width, double before, double after)
      : lines_(std::move(lines)), first_(first), last_(last), before_(before), after_(after) {
    width_ = width;
    height_ = before_ + after_ + static_cast<double>(last_ - first_) * lines_->leading;
  }

  void draw(Painter& painter, double x, double y) const override {
    const Lines& l = *lines_;
    // The first baseline lies the style font's ascent below the top, after the space before.
    double baseline = y + before_ + l.ascent;
    for (std::size_t i = first_; i < last_; ++i, baseline += l.leading) {
      const Line& line = l.lines[i];
      for (std::uint32_t p = line.first_piece; p < line.first_piece + line.piece_count; ++p) {
        const Piece& piece = l.pieces[p];
        auto& out = painter.batch(*piece.font, piece.color);
        for (std::uint32_t g = piece.first; g < piece.first + piece.count; ++g) {
          const LaidGlyph& glyph = l.glyphs[g];
          out.push_back(cairo_glyph_t{glyph.id, x + glyph.x, baseline + glyph.y});
        }
      }
    }
  }

  bool split(LayoutContext&, double height, double, std::unique_ptr<LaidBlock>& first,
             std::unique_ptr<LaidBlock>& rest) const override {
    std::size_t count = last_ - first_;
    // A single line cannot be split.
    if (count < 2) return false;
    double room = height - before_;
    // This counts the lines that fit below the space before. For example, height 40, before 4 and
    // leading 12 give floor(36/12) = 3; the fuzz keeps 35.9999999 at 3.
    auto fit = static_cast<std::size_t>(std::floor((room + kFuzz) / lines_->leading));
    if (fit < 1) return false;
    // At least one line always goes to the rest. Only the first part keeps the space before, and
    // only the rest keeps the space after.
    if (fit >= count) fit = count - 1;
    first = std::make_unique<LaidParagraph>(lines_, first_, first_ + fit, width_, before_, 0);
    rest = std::make_unique<LaidParagraph>(lines_, first_ + fit, last_, width_, 0, after_);
    return true;
  }

 private:
  std::shared_ptr<const Lines> lines_;
  std::size_t first_;
  std::size_t last_;
  double before_;
  double after_;
};

class ParagraphNode : public BlockNode {
 public:
  ParagraphNode(StyledText text, Face face, const ParagraphStyle& style)
      : text_(std::move(text)), face_(face), style_{style.font_size,       style.leading,
                                                    style.space_before,    style.space_after,
                                                    style.alignment,       style.min_word_scale,
                                                    style.split_long_words} {}

  std::unique_ptr<LaidBlock> layout(LayoutContext& context, double width) const override {
    // The slot for this node and width is filled on the first layout; later layouts at the same
    // width reuse the broken lines.
    std::shared_ptr<const void>& kept = context.laid_once(this, width);
    if (!kept) kept = break_lines(context, width);
    auto lines = std::static_pointer_cast<const Lines>(kept);
    std::size_t count = lines->lines.size();
    return std::make_unique<LaidParagraph>(std::move(lines), 0, count, width, style_.space_before,
                                           style_.space_after);
  }

  std::string_view kind() const override { return "paragraph"; }

 private:
  std::shared_ptr<const Lines> break_lines(LayoutContext& context, double width) const {
    auto lines = std::allocate_shared<Lines>(
        std::pmr::polymorphic_allocator<Lines>(&context.arena()), &context.arena());
    TextEngine& engine = context.engine();
    lines->ascent = engine.font(face_, style_.font_size).ascent;
    lines->leading = style_.leading;
    const std::string& text = text_.text;
    // Empty text produces no lines, so the paragraph is only its spacing. The single-line fast
    // path is tried before the general breaker.
    if (!text.empty() && !single_line(context, width, *lines)) {
      // The buffer is reused on this thread and cleared before each hard line.
      thread_local std::vector<Item> items;
      std::size_t span = 0;
      std::size_t begin = 0;
      // The loop takes one pass per hard line. "a\nb" gives [0,1) and [2,3), after which begin is
      // 4 and the loop stops. Text ending in "\n", or a "\n\n", yields an empty segment and
      // therefore an empty line.
      while (begin <= text.size()) {
        std::size_t end = text.find('\n', begin);
        if (end == std::string::npos) end = text.size();
        items.clear();
        collect(context, begin, end, span, items);
        // Shrinking is skipped entirely when the style keeps every word at its size.
        if (style_.min_word_scale < 1) shrink_long_words(context, width, items);
        break_line(items, width, *lines);
        begin = end + 1;
      }
    }
    return lines;
  }

  // The common case of table cells: one span on one line that fits. Returns
  // false, having added nothing, for anything else.
  bool single_line(LayoutContext& context, double width, Lines& out) const {
    // Only one span with no line break qualifies. Nothing has been added to `out` yet, so
    // returning false here leaves it untouched.
    if (text_.spans.size() != 1 || text_.text.find('\n') != std::string::npos) return false;
    const TextSpan& ts = text_.spans[0];
    // The text is bold when either the style's face or the span is bold.
    Face face = (face_ == Face::bold || ts.bold) ? Face::bold : Face::regular;
    const FontInstance& font = context.engine().font(face, ts.size);
    const auto& glyphs = context.shaped(font, text_.text);
    double line_width = 0;
    for (const ShapedGlyph& g : glyphs) line_width += g.advance;
    if (line_width > width + kFuzz) return false;
    double x = 0;
    if (style_.alignment == HAlign::center) x = (width - line_width) / 2;
    if (style_.alignment == HAlign::right) x = width - line_width;
    out.glyphs.reserve(glyphs.size());
    for (const ShapedGlyph& g : glyphs) {
      out.glyphs.push_back(LaidGlyph{g.id, static_cast<float>(x + g.x_offset), g.y_offset});
      x += g.advance;
    }
    out.pieces.push_back(Piece{&font, ts.color, 0, static_cast<std::uint32_t>(glyphs.size())});
    out.lines.push_back(Line{0, 1});
    return true;
  }

  // Shapes the spans of text_[begin, end) into items; `span` is the first
  // span that may overlap and moves forward.
  void collect(LayoutContext& context, std::size_t begin, std::size_t end, std::size_t& span,
               std::vector<Item>& items) const {
    const std::string& text = text_.text;
    while (span < text_.spans.size() && text_.spans[span].end <= begin) ++span;
    for (std::size_t s = span; s < text_.spans.size() && text_.spans[s].begin < end; ++s) {
      const TextSpan& ts = text_.spans[s];
      std::size_t from = std::max<std::size_t>(ts.begin, begin);
      std::size_t to = std::min<std::size_t>(ts.end, end);
      // Spans that only touch this hard line at an edge contribute nothing.
      if (from >= to) continue;
      Face face = (face_ == Face::bold || ts.bold) ? Face::bold : Face::regular;
      const FontInstance& font = context.engine().font(face, ts.size);
      std::string_view piece(text.data() + from, to - from);
      // Each span part is shaped on its own, so shaping never crosses a change of face, size or
      // colour.
      const auto& glyphs = context.shaped(font, piece);
      std::uint32_t previous_cluster = UINT32_MAX;
      for (const ShapedGlyph& g : glyphs) {
        // The cluster is a byte offset into `piece`, so a glyph counts as a blank when its cluster
        // begins at a blank.
        bool space = piece[g.cluster] == ' ';
        items.push_back(Item{&font, ts.color, g.id, g.advance, g.x_offset, g.y_offset, space,
                             g.cluster != previous_cluster});
        previous_cluster = g.cluster;
      }
    }
  }

  // Sets each word of a hard line that is wider than `width` in the largest
  // sizes at which it fits, when that is not below the style's smallest
  // scale. Advances scale with the size (text is shaped without hinting).
  void shrink_long_words(LayoutContext& context, double width, std::vector<Item>& items) const {
    // A word is a maximal run of non-blank items, and each word is scaled on its own.
    for (std::size_t begin = 0; begin < items.size();) {
      if (items[begin].space) {
        ++begin;
        continue;
      }
      std::size_t end = begin;
      double natural = 0;
      for (; end < items.size() && !items[end].space; ++end) natural += items[end].advance;
      // A thousandth of a point to spare against rounding in the scaled advances.
      const double scale = (width - 1e-3) / natural;
      if (natural > width + kFuzz && scale >= style_.min_word_scale) {
        for (std::size_t i = begin; i < end; ++i) {
          Item& item = items[i];
          // Sizes are floored to 0.1 pt so the word still fits. For 10 pt that gives 7.9, a factor
          // of 0.79, and an advance of 98.75 instead of 125.
          const double size = std::floor(item.font->size * scale * 10) / 10;
          const auto factor = static_cast<float>(size / item.font->size);
          // The font is looked up again at the new size in the same face. Positions are scaled by
          // the size ratio, not shaped again.
          item.font = &context.engine().font(item.font->face, size);
          item.advance *= factor;
          item.x_offset *= factor;
          item.y_offset *= factor;
        }
      }
      begin = end;
    }
  }

  // Breaks one hard line into lines no wider than `width` (greedy, at blanks;
  // inside a word only when it alone is wider than the line).
  void break_line(const std::vector<Item>& items, double width, Lines& out) const {
    std::size_t start = 0;
    std::size_t n = items.size();
    // An empty hard line still produces one empty line, which is how "\n\n" leaves a blank line.
    if (n == 0) {
      emit(items, 0, 0, width, out);
      return;
    }
    while (start < n) {
      double x = 0;
      std::size_t last_break = 0;  // a break before items[last_break], 0 for none
      std::size_t i = start;
      std::size_t end = n;
      std::size_t next = n;
      for (; i < n; ++i) {
        const Item& item = items[i];
        // A break opportunity is the first non-blank item after a blank.
        if (!item.space && i > start && items[i - 1].space) last_break = i;
        // Blanks never overflow, so trailing blanks hang past the edge until they are trimmed. The
        // first item of a line never overflows either, so every line takes at least one item.
        bool overflows = !item.space && i > start && x + item.advance > width + kFuzz;
        // The line ends before the last word start, so the whole overflowing word moves down.
        if (overflows && last_break > start) {
          end = next = last_break;
          break;
        }
        if (overflows && style_.split_long_words) {
          std::size_t cut = i;
          while (cut > start + 1 && !items[cut].cluster_start) --cut;
          end = next = cut;
          break;
        }
        // Otherwise a word that may not split runs past the line's end.
        x += item.advance;
      }
      std::size_t trimmed = end;
      while (trimmed > start && items[trimmed - 1].space) --trimmed;
      emit(items, start, trimmed, width, out);
      start = next;
    }
  }

  // Appends one line. Its x positions include the alignment offset, computed from the advances of
  // the items kept.
  void emit(const std::vector<Item>& items, std::size_t start, std::size_t end, double width,
            Lines& out) const {
    double line_width = 0;
    for (std::size_t i = start; i < end; ++i) line_width += items[i].advance;
    double x = 0;
    if (style_.alignment == HAlign::center) x = (width - line_width) / 2;
    if (style_.alignment == HAlign::right) x = width - line_width;
    Line line{static_cast<std::uint32_t>(out.pieces.size()), 0};
    for (std::size_t i = start; i < end; ++i) {
      const Item& item = items[i];
      // A new piece is forced at the start of each line, even when the previous line's last piece
      // matches. Lines therefore never share a piece, which LaidParagraph relies on when it draws
      // a sub-range of lines.
      if (line.piece_count == 0 || out.pieces.back().font != item.font ||
          !(out.pieces.back().color == item.color)) {
        out.pieces.push_back(
            Piece{item.font, item.color, static_cast<std::uint32_t>(out.glyphs.size()), 0});
        ++line.piece_count;
      }
      out.glyphs.push_back(
          LaidGlyph{item.id, static_cast<float>(x + item.x_offset), item.y_offset});
      ++out.pieces.back().count;
      x += item.advance;
    }
    out.lines.push_back(line);
  }

  // What layout needs of the paragraph style.
  struct Settings {
    double font_size;
    double leading;
    double space_before;
    double space_after;
    HAlign alignment;
    double min_word_scale;
    bool split_long_words;
  };

  StyledText text_;
  Face face_;
  Settings style_;
};

}  // namespace

Block paragraph(std::string_view markup, const ParagraphStyle& style) {
  Face face = face_for_font_name(style.font);
  // The negated test also rejects a NaN size. The markup is parsed here, so bad markup throws when
  // the block is built, not when it is laid out.
  if (!(style.font_size > 0)) throw PdfError("paragraph style with a font size of 0");
  return Block(std::make_shared<ParagraphNode>(parse_markup(markup, style.font_size, style.color),
                                               face, style));
}

}  // namespace tarvelo::pdf
