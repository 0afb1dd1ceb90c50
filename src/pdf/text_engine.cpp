// Thread-local pango font maps over the private font set, and harfbuzz shaping.
#include "pdf/text_engine.h"

#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <hb.h>
#include <pango/pangocairo.h>
#include <pango/pangofc-font.h>
#include <pango/pangofc-fontmap.h>

#include <cmath>
#include <cstring>
#include <string>

#include "pdf/errors.h"

namespace tarvelo::pdf {
namespace {

// What one kept shape costs besides its text and glyphs: the list node, the
// index node and its bucket.
constexpr std::size_t kShapeOverhead = 128;

// Family name inside the two Liberation files.
constexpr const char* kFamily = "Liberation Sans";

// Rounds the size to pango units, shifts it left one bit and puts the face in the low bit. For
// example, size 10 at PANGO_SCALE 1024 gives 10240 units, so the key is 20480 plus the face. Sizes
// that round to the same unit share one instance.
std::uint64_t font_key(Face face, double size) {
  auto units = static_cast<std::uint64_t>(std::llround(size * PANGO_SCALE));
  return (units << 1) | static_cast<std::uint64_t>(face);
}

// Reads the file path from the font's fontconfig pattern, or returns an empty string when the font
// is not a fontconfig font or has no file. font() compares this result with the registered path.
std::string loaded_file(PangoFont* font) {
  if (!PANGO_IS_FC_FONT(font)) return {};
  FcPattern* pattern = pango_fc_font_get_pattern(PANGO_FC_FONT(font));
  FcChar8* file = nullptr;
  if (pattern == nullptr || FcPatternGetString(pattern, FC_FILE, 0, &file) != FcResultMatch) {
    return {};
  }
  return reinterpret_cast<const char*>(file);
}

}  // namespace

// The engine is created once per thread. It is rebuilt whenever the registered set's generation
// changes, and a rebuild discards every font and kept shape, so any FontInstance reference taken
// earlier is then invalid.
TextEngine& TextEngine::for_this_thread() {
  thread_local std::unique_ptr<TextEngine> engine;
  if (!engine) engine.reset(new TextEngine());
  auto set = current_font_set();
  if (!engine->set_ || engine->set_->generation != set->generation) engine->rebuild(std::move(set));
  return *engine;
}

TextEngine::~TextEngine() { release(); }

// Shapes go first because their entries point at FontInstances. The thread's default map is unset
// when it is this map, so it cannot refer to a freed map. The pointers are reset so that a second
// release, as in the destructor after a rebuild, does nothing.
void TextEngine::release() {
  drop_shapes();
  for (auto& [key, font] : fonts_) g_object_unref(font->pango);
  fonts_.clear();
  if (context_ != nullptr) g_object_unref(context_);
  if (font_map_ != nullptr) {
    if (pango_cairo_font_map_get_default() == font_map_) pango_cairo_font_map_set_default(nullptr);
    g_object_unref(font_map_);
  }
  if (buffer_ != nullptr) hb_buffer_destroy(buffer_);
  context_ = nullptr;
  font_map_ = nullptr;
  buffer_ = nullptr;
  set_.reset();
}

void TextEngine::rebuild(std::shared_ptr<const FontSet> set) {
  release();
  set_ = std::move(set);
  buffer_ = hb_buffer_create();
  // The set and buffer are kept even when nothing is registered; font() then finds no context and
  // throws.
  if (set_->config == nullptr) return;  // nothing registered: font() reports it

  font_map_ = pango_cairo_font_map_new_for_font_type(CAIRO_FONT_TYPE_FT);
  if (font_map_ == nullptr) throw PdfError("pango has no FreeType font map");
  pango_fc_font_map_set_config(PANGO_FC_FONT_MAP(font_map_), set_->config);
  // 72 dpi: a size of 10 is 10 points, not 13.3.
  pango_cairo_font_map_set_resolution(PANGO_CAIRO_FONT_MAP(font_map_), 72.0);
  // Pango's own code looks fonts up in the thread's default map.
  pango_cairo_font_map_set_default(PANGO_CAIRO_FONT_MAP(font_map_));

  context_ = pango_font_map_create_context(font_map_);
  // Whole-point rounding of every advance would make widths wrong.
  pango_context_set_round_glyph_positions(context_, FALSE);
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  pango_cairo_context_set_font_options(context_, options);
  cairo_font_options_destroy(options);
}

// Fonts are cached by font_key and held through unique_ptr, so returned references survive
// rehashing of the map. On a miss the font is loaded, checked against the registered file, and its
// scaled and harfbuzz fonts are taken from pango.
const FontInstance& TextEngine::font(Face face, double size) {
  std::uint64_t key = font_key(face, size);
  if (auto it = fonts_.find(key); it != fonts_.end()) return *it->second;

  const auto& file = set_->files[static_cast<int>(face)];
  if (!file || context_ == nullptr) {
    throw PdfError("PDF font " + std::string(font_name(face)) + " is not registered");
  }
  PangoFontDescription* desc = pango_font_description_new();
  pango_font_description_set_family_static(desc, kFamily);
  pango_font_description_set_weight(desc,
                                    face == Face::bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
  pango_font_description_set_style(desc, PANGO_STYLE_NORMAL);
  pango_font_description_set_size(desc, static_cast<int>(std::lround(size * PANGO_SCALE)));
  PangoFont* pango = pango_font_map_load_font(font_map_, context_, desc);
  pango_font_description_free(desc);
  if (pango == nullptr) {
    throw PdfError("PDF font " + std::string(font_name(face)) + " could not be loaded");
  }
  // The private set holds only our files, but a face that is missing from it
  // would be matched to the other one; refuse that rather than print the
  // wrong weight.
  if (loaded_file(pango) != file->string()) {
    g_object_unref(pango);
    throw PdfError("PDF font " + std::string(font_name(face)) + " did not load from " +
                   file->string());
  }

  auto instance = std::make_unique<FontInstance>();
  instance->face = face;
  instance->size = size;
  instance->pango = pango;
  instance->scaled = pango_cairo_font_get_scaled_font(PANGO_CAIRO_FONT(pango));
  instance->hb = pango_font_get_hb_font(pango);
  if (instance->scaled == nullptr || instance->hb == nullptr ||
      cairo_scaled_font_status(instance->scaled) != CAIRO_STATUS_SUCCESS) {
    g_object_unref(pango);
    throw PdfError("PDF font " + std::string(font_name(face)) + " could not be opened from " +
                   file->string());
  }
  hb_font_extents_t extents;
  hb_font_get_h_extents(instance->hb, &extents);
  // Extents come in pango units and are divided into points; the descender is negative, so it is
  // negated to give a positive depth below the baseline.
  instance->ascent = extents.ascender / static_cast<double>(PANGO_SCALE);
  instance->descent = -extents.descender / static_cast<double>(PANGO_SCALE);
  // The font is stored only after every check has passed, so a failed load leaves no entry and the
  // next call tries again.
  auto& stored = fonts_[key];
  stored = std::move(instance);
  return *stored;
}

// The one buffer is reused, and clearing its contents keeps its allocation. Positions are divided
// by PANGO_SCALE into points, and y is negated because harfbuzz counts y upward while ShapedGlyph
// counts it downward.
void TextEngine::shape(const FontInstance& font, std::string_view text,
                       std::vector<ShapedGlyph>& out) {
  out.clear();
  if (text.empty()) return;
  hb_buffer_clear_contents(buffer_);
  hb_buffer_add_utf8(buffer_, text.data(), static_cast<int>(text.size()), 0,
                     static_cast<int>(text.size()));
  hb_buffer_set_direction(buffer_, HB_DIRECTION_LTR);
  hb_buffer_guess_segment_properties(buffer_);
  hb_shape(font.hb, buffer_, nullptr, 0);
  unsigned count = 0;
  const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buffer_, &count);
  const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buffer_, &count);
  out.resize(count);
  constexpr float scale = 1.0f / PANGO_SCALE;
  for (unsigned i = 0; i < count; ++i) {
    out[i].id = info[i].codepoint;
    out[i].cluster = info[i].cluster;
    out[i].advance = pos[i].x_advance * scale;
    out[i].x_offset = pos[i].x_offset * scale;
    out[i].y_offset = -pos[i].y_offset * scale;
  }
}

// On a hit the node is spliced to the front, which leaves iterators valid. On a miss the text is
// shaped and its cost is counted. For example, 3 glyphs of 20 bytes cost 128 + 60 = 188, and a
// 5-byte text adds nothing, since text capacity counts only above 15 bytes.
const std::vector<ShapedGlyph>& TextEngine::shaped(const FontInstance& font,
                                                   std::string_view text) {
  if (auto it = shaped_.find(ShapeKey{&font, text}); it != shaped_.end()) {
    recent_.splice(recent_.begin(), recent_, it->second);
    return it->second->glyphs;
  }
  ShapeEntry entry{&font, std::string(text), {}, 0};
  shape(font, text, entry.glyphs);
  entry.glyphs.shrink_to_fit();
  entry.bytes = kShapeOverhead + entry.glyphs.capacity() * sizeof(ShapedGlyph) +
                (entry.text.capacity() > 15 ? entry.text.capacity() : 0);
  recent_.push_front(std::move(entry));
  // The key views the text inside the list node, not `text`, because only the node's storage stays
  // put.
  shaped_.emplace(ShapeKey{&font, recent_.front().text}, recent_.begin());
  shaped_bytes_ += recent_.front().bytes;
  evict_to_budget();
  return recent_.front().glyphs;
}

void TextEngine::set_shape_budget(std::size_t bytes) {
  shape_budget_ = bytes;
  evict_to_budget();
}

// Evicts from the back, erasing the key before popping, since the key views the entry's text. It
// stops at one entry even when that entry alone is over budget.
void TextEngine::evict_to_budget() {
  while (shaped_bytes_ > shape_budget_ && recent_.size() > 1) {
    const ShapeEntry& last = recent_.back();
    shaped_.erase(ShapeKey{last.font, last.text});
    shaped_bytes_ -= last.bytes;
    recent_.pop_back();
  }
}

void TextEngine::drop_shapes() {
  // The map is cleared before the list because its keys view texts held in the list.
  shaped_.clear();
  recent_.clear();
  shaped_bytes_ = 0;
}

}  // namespace tarvelo::pdf
