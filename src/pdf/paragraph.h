// Paragraph blocks: markup (see markup.h) set in a paragraph style, wrapped at
// word boundaries to the width it is given (the frame or the table cell).
//
// Lines are exactly `leading` apart whatever the sizes in them; the first
// baseline lies the style font's ascent below the top. A paragraph is as tall
// as its lines plus its space before and after, and splits between lines
// across pages. An empty paragraph is 0 points tall (but for its spacing).
#pragma once

#include <string_view>

#include "pdf/block.h"
#include "pdf/paragraph_style.h"

namespace tarvelo::pdf {

// Parses `markup` now; throws MarkupError for bad markup and PdfError for a
// style font other than kFontRegular or kFontBold.
Block paragraph(std::string_view markup, const ParagraphStyle& style);

}  // namespace tarvelo::pdf
