// Measuring one line of text with the thread's shaping engine.
#include "pdf/text_fit.h"

#include <cmath>
#include <vector>

#include "pdf/font_set.h"
#include "pdf/text_engine.h"

namespace tarvelo::pdf {

double text_width(std::string_view text, std::string_view font, double size) {
  TextEngine& engine = TextEngine::for_this_thread();
  const FontInstance& instance = engine.font(face_for_font_name(font), size);
  double width = 0;
  for (const ShapedGlyph& glyph : engine.shaped(instance, text)) width += glyph.advance;
  return width;
}

double fit_font_size(std::string_view text, std::string_view font, double size, double width) {
  const double natural = text_width(text, font, size);
  if (natural <= width || natural <= 0) return size;
  // Advances scale with the size (no hinting), so one division finds it.
  return std::floor(size * width / natural * 10) / 10;
}

}  // namespace tarvelo::pdf
