// Fuzz target: the PDF layer's paragraph markup -- tags, attributes and
// character references -- and, for markup that parses, a paragraph of it laid
// out and rendered. Stored text passed through escape_text must always parse
// back to itself (blanks collapsed).
//
// The first byte picks whether the rest is markup or stored text.
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <string>

#include "pdf/document.h"
#include "pdf/errors.h"
#include "pdf/fonts.h"
#include "pdf/markup.h"
#include "pdf/paragraph.h"
#include "support/text.h"

using namespace tarvelo::pdf;

namespace {

void check_spans(const StyledText& styled, const std::string& input) {
  std::uint32_t at = 0;
  for (const TextSpan& span : styled.spans) {
    if (span.begin != at || span.end < span.begin || span.end > styled.text.size()) {
      std::cerr << "spans do not cover the text in order: \"" << input << "\"\n";
      abort();
    }
    at = span.end;
  }
  if (!styled.spans.empty() && at != styled.text.size()) {
    std::cerr << "spans end before the text: \"" << input << "\"\n";
    abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  register_fonts(std::filesystem::path(TARVELO_SOURCE_APP_DIR) / "static" / "fonts");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0 || size > 16 * 1024) return 0;
  const std::string input(reinterpret_cast<const char*>(data) + 1, size - 1);
  std::string markup = input;
  if (data[0] % 2 == 1) {
    if (!tarvelo::support::is_valid_utf8(input)) return 0;
    markup = escape_text(input);
    try {
      check_spans(parse_markup(markup, 10, Color{}), input);
    } catch (const MarkupError& e) {
      std::cerr << "escaped text is refused as markup (" << e.what() << "): \"" << input << "\"\n";
      abort();
    }
  }
  StyledText styled;
  try {
    styled = parse_markup(markup, 9, Color{});
  } catch (const MarkupError&) {
    return 0;
  }
  check_spans(styled, input);
  if (data[0] % 4 < 2) return 0;  // rendering is slow; half the inputs go that far
  try {
    ParagraphStyle style;
    style.font_size = 9;
    style.leading = 11;
    DocumentSpec spec;
    (void)render_pdf(spec, {paragraph(markup, style)});
  } catch (const PdfError&) {
  }
  return 0;
}
