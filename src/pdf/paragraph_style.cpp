// The style sheet.
#include "pdf/paragraph_style.h"

#include "pdf/errors.h"

namespace tarvelo::pdf {

void StyleSheet::add(ParagraphStyle style) {
  std::string name = style.name;
  // The name is copied first because moving `style` may empty it. insert_or_assign replaces any
  // style with the same name.
  styles_.insert_or_assign(std::move(name), std::move(style));
}

const ParagraphStyle& StyleSheet::at(std::string_view name) const {
  auto it = styles_.find(name);
  if (it == styles_.end()) throw PdfError("no paragraph style \"" + std::string(name) + "\"");
  return it->second;
}

bool StyleSheet::contains(std::string_view name) const {
  return styles_.find(name) != styles_.end();
}

}  // namespace tarvelo::pdf
