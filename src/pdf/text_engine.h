// Internal: fonts and shaping for the thread that renders.
//
// Each thread has its own pango font map over the private font set (pango's
// font maps are not safe to share between threads), kept for the thread's
// life because building one is slow. Text is shaped with harfbuzz on pango's
// fonts and drawn with cairo's scaled fonts of the same fonts, at 72 dpi and
// without hinting, so that advances are exact fractions of a point.
//
// Shaped texts are kept across renderings (documents of one kind repeat most
// of their texts), the most recently used first, within a byte budget per
// thread: a server thread that renders many different documents holds at
// most that much, however long it lives.
//
// Thread safety: an engine belongs to its thread; get it with for_this_thread()
// and never hand it, or a FontInstance, to another thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "pdf/font_set.h"

typedef struct _cairo_scaled_font cairo_scaled_font_t;
typedef struct hb_font_t hb_font_t;
typedef struct hb_buffer_t hb_buffer_t;
typedef struct _PangoFontMap PangoFontMap;
typedef struct _PangoContext PangoContext;
typedef struct _PangoFont PangoFont;

namespace tarvelo::pdf {

// One face at one size. Owned by the engine; valid until the engine rebuilds.
struct FontInstance {
  Face face = Face::regular;
  double size = 0;
  double ascent = 0;   // points above the baseline
  double descent = 0;  // points below the baseline
  PangoFont* pango = nullptr;
  cairo_scaled_font_t* scaled = nullptr;  // owned by `pango`
  hb_font_t* hb = nullptr;                // owned by `pango`
};

struct ShapedGlyph {
  std::uint32_t id = 0;
  float advance = 0;  // points
  float x_offset = 0;
  float y_offset = 0;         // points, y down
  std::uint32_t cluster = 0;  // byte offset into the shaped text
};

class TextEngine {
 public:
  // The engine of the calling thread, brought up to date with the registered
  // fonts. Throws PdfError when fontconfig or pango cannot be set up.
  static TextEngine& for_this_thread();

  TextEngine(const TextEngine&) = delete;
  TextEngine& operator=(const TextEngine&) = delete;
  ~TextEngine();

  // The face at `size` points; throws PdfError when the face is not registered.
  const FontInstance& font(Face face, double size);

  // Shapes `text` (UTF-8, one line, left to right) in `font` into `out`.
  void shape(const FontInstance& font, std::string_view text, std::vector<ShapedGlyph>& out);

  // The glyphs of `text` in `font`, shaped once and kept while they fit the
  // budget; the reference stays valid until the next call of shaped().
  const std::vector<ShapedGlyph>& shaped(const FontInstance& font, std::string_view text);

  // Bytes the kept shapes may take (at least one entry is always kept);
  // lowering it drops the least recently used at once.
  static constexpr std::size_t kDefaultShapeBudget = std::size_t{2} << 20;
  void set_shape_budget(std::size_t bytes);
  std::size_t shape_budget() const { return shape_budget_; }
  // What the kept shapes take now, by the same count as the budget.
  std::size_t shaped_bytes() const { return shaped_bytes_; }
  std::size_t shaped_count() const { return shaped_.size(); }

 private:
  TextEngine() = default;
  void rebuild(std::shared_ptr<const FontSet> set);
  void release();

  std::shared_ptr<const FontSet> set_;
  PangoFontMap* font_map_ = nullptr;
  PangoContext* context_ = nullptr;
  hb_buffer_t* buffer_ = nullptr;
  std::unordered_map<std::uint64_t, std::unique_ptr<FontInstance>> fonts_;

  struct ShapeEntry {
    const FontInstance* font;
    std::string text;
    std::vector<ShapedGlyph> glyphs;
    std::size_t bytes;
  };
  // Keys view the text of their entry (list nodes never move).
  struct ShapeKey {
    const FontInstance* font;
    std::string_view text;
    bool operator==(const ShapeKey&) const = default;
  };
  struct ShapeKeyHash {
    std::size_t operator()(const ShapeKey& key) const {
      return std::hash<std::string_view>{}(key.text) ^
             (std::hash<const void*>{}(key.font) * 0x9e3779b97f4a7c15ULL);
    }
  };
  void evict_to_budget();
  void drop_shapes();

  std::list<ShapeEntry> recent_;  // most recently used first
  std::unordered_map<ShapeKey, std::list<ShapeEntry>::iterator, ShapeKeyHash> shaped_;
  std::size_t shaped_bytes_ = 0;
  std::size_t shape_budget_ = kDefaultShapeBudget;
};

}  // namespace tarvelo::pdf
