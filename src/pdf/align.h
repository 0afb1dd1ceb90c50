// Horizontal and vertical alignment, shared by paragraphs, cells and tables.
#pragma once

namespace tarvelo::pdf {

enum class HAlign { left, center, right };
enum class VAlign { top, middle, bottom };

}  // namespace tarvelo::pdf
