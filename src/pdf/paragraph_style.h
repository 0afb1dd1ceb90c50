// Paragraph styles and a named sheet of them.
//
// A style is a plain value: derive one by copying another and changing some
// fields. The defaults are left-aligned black 10 pt "LocalUnicode" text on a
// 12 pt leading with no space before or after.
#pragma once

#include <map>
#include <string>
#include <string_view>

#include "pdf/align.h"
#include "pdf/color.h"
#include "pdf/fonts.h"

namespace tarvelo::pdf {

struct ParagraphStyle {
  std::string name;
  std::string font = std::string(kFontRegular);  // kFontRegular or kFontBold
  double font_size = 10;
  double leading = 12;  // distance between baselines, whatever the sizes in the line
  Color color = kBlack;
  HAlign alignment = HAlign::left;
  double space_before = 0;
  double space_after = 0;
  // A word wider than the line is set smaller (in steps of 0.1 pt, down to
  // this fraction of its sizes) so that it stays whole; 1 keeps every word
  // at its size.
  double min_word_scale = 1;
  // A word wider than the line even so is broken between letters; when
  // false it overflows the line instead.
  bool split_long_words = true;
};

// Styles by name. Owned by one rendering; not safe for concurrent writers.
class StyleSheet {
 public:
  // Adds `style` under its name, replacing a style of the same name.
  void add(ParagraphStyle style);
  // The style of that name; throws PdfError when there is none.
  const ParagraphStyle& at(std::string_view name) const;
  bool contains(std::string_view name) const;

 private:
  std::map<std::string, ParagraphStyle, std::less<>> styles_;
};

}  // namespace tarvelo::pdf
