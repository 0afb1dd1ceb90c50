// Fitting one line of text to a width: the size at which a word that must
// not break (a title in a narrow cell) still fits.
//
// Measures with the calling thread's text engine, so the fonts must be
// registered; any thread may call.
#pragma once

#include <string_view>

namespace tarvelo::pdf {

// The width in points of `text` (plain text, one line) in `font`
// (kFontRegular or kFontBold) at `size`. Throws PdfError for another font.
double text_width(std::string_view text, std::string_view font, double size);

// `size` when the text fits `width` there, else the largest smaller size
// (in steps of 0.1 pt) at which it does.
double fit_font_size(std::string_view text, std::string_view font, double size, double width);

}  // namespace tarvelo::pdf
