// An opaque RGB colour, as the layouts give them: six hexadecimal digits.
#pragma once

#include <cstdint>
#include <string_view>

namespace tarvelo::pdf {

struct Color {
  std::uint8_t r = 0;
  std::uint8_t g = 0;
  std::uint8_t b = 0;

  // Parses "#rrggbb", "rrggbb", "#rgb" or "rgb" (any case); throws PdfError otherwise.
  static Color hex(std::string_view text);

  friend bool operator==(const Color&, const Color&) = default;
};

inline constexpr Color kBlack{0, 0, 0};
inline constexpr Color kWhite{255, 255, 255};

}  // namespace tarvelo::pdf
