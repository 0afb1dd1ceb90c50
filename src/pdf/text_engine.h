// Internal: fonts and shaping for the thread that renders.
//
// Each thread has its own pango font map over the private font set (pango's
// font maps are not safe to share between threads), kept for the thread's
// life because building one is slow. Text is shaped with harfbuzz on pango's
// fonts and drawn with cairo's scaled fonts of the same fonts, at 72 dpi and
// without hinting, so that advances are exact fractions of a point.
//
// Shaped texts are kept across renderings (documents of one kind repeat most
// of their texts); the store is emptied between renderings once it grows big.
//
// Thread safety: an engine belongs to its thread; get it with for_this_thread()
// and never hand it, or a FontInstance, to another thread.
#pragma once

#include <cstdint>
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

  // The glyphs of `text` in `font`, shaped once and kept; the reference stays
  // valid until the last rendering open on this thread ends.
  const std::vector<ShapedGlyph>& shaped(const FontInstance& font, std::string_view text);

  // Bracket a rendering; kept shapes are only dropped while none is open.
  void begin_rendering();
  void end_rendering() { --renderings_; }

 private:
  TextEngine() = default;
  void rebuild(std::shared_ptr<const FontSet> set);
  void release();

  std::shared_ptr<const FontSet> set_;
  PangoFontMap* font_map_ = nullptr;
  PangoContext* context_ = nullptr;
  hb_buffer_t* buffer_ = nullptr;
  std::unordered_map<std::uint64_t, std::unique_ptr<FontInstance>> fonts_;

  struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  using ShapeCache =
      std::unordered_map<std::string, std::vector<ShapedGlyph>, TextHash, std::equal_to<>>;
  std::unordered_map<const FontInstance*, ShapeCache> shaped_;
  std::size_t shaped_count_ = 0;
  int renderings_ = 0;
};

}  // namespace tarvelo::pdf
