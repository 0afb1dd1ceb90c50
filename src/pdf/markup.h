// The small inline markup of paragraphs, and the escaping of stored text.
//
// Markup: <b>...</b> (bold face of the family), <br/> (line break),
// <font size="9" color="#rrggbb">...</font> (either attribute or both), and
// character references (&amp; &lt; &gt; &quot; &apos; &nbsp;, decimal &#8226;
// and hexadecimal &#x27;). Runs of blanks and line feeds print as one blank;
// only <br/> starts a new line (one that ends the text opens no empty line).
// An unknown, unbalanced or unclosed tag is a
// MarkupError; a lone "&" that starts no reference prints as itself.
//
// Text from stored data must pass through escape_text() before it is put
// into markup, so that "<", "&" or "</b>" in a name print literally.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "pdf/color.h"

namespace tarvelo::pdf {

// Replaces & < > " with their named references and ' with &#x27;, the
// ampersand first so that the references are not escaped again.
std::string escape_text(std::string_view text);

// A run of parsed text in one face, size and colour: bytes [begin, end).
struct TextSpan {
  std::uint32_t begin = 0;
  std::uint32_t end = 0;
  bool bold = false;
  double size = 0;
  Color color;
};

// Parsed markup: UTF-8 text with blanks collapsed and trimmed at line ends,
// "\n" where a <br/> stood, and spans covering the whole text in order.
struct StyledText {
  std::string text;
  std::vector<TextSpan> spans;
};

// Parses `markup` whose text starts in `size` and `color`, not bold.
StyledText parse_markup(std::string_view markup, double size, Color color);

}  // namespace tarvelo::pdf
