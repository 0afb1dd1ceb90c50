// Parsing of hexadecimal colours.
#include "pdf/color.h"

#include <string>

#include "pdf/errors.h"

namespace tarvelo::pdf {
namespace {

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

// Strips at most one leading '#'. The values array is filled only up to the digit count, which is
// checked first.
Color Color::hex(std::string_view text) {
  std::string_view digits = text;
  if (!digits.empty() && digits.front() == '#') digits.remove_prefix(1);
  int values[6];
  bool ok = digits.size() == 6 || digits.size() == 3;
  for (std::size_t i = 0; ok && i < digits.size(); ++i) {
    values[i] = hex_digit(digits[i]);
    ok = values[i] >= 0;
  }
  if (!ok) throw PdfError("invalid colour: \"" + std::string(text) + "\"");
  // Times 17 repeats the digit, e.g. 'a' (10) becomes 170, the same as "aa".
  if (digits.size() == 3) {
    return Color{static_cast<std::uint8_t>(values[0] * 17),
                 static_cast<std::uint8_t>(values[1] * 17),
                 static_cast<std::uint8_t>(values[2] * 17)};
  }
  // Each pair is high digit × 16 + low digit, e.g. "1f" is 1 × 16 + 15 = 31.
  return Color{static_cast<std::uint8_t>(values[0] * 16 + values[1]),
               static_cast<std::uint8_t>(values[2] * 16 + values[3]),
               static_cast<std::uint8_t>(values[4] * 16 + values[5])};
}

}  // namespace tarvelo::pdf
