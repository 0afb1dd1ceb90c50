// Units and page sizes of the PDF layout layer. All lengths are PDF points
// (1/72 inch); mm() converts millimetres at 72/25.4 points per millimetre.
#pragma once

namespace tarvelo::pdf {

inline constexpr double kPointsPerMm = 72.0 / 25.4;

constexpr double mm(double millimetres) { return millimetres * kPointsPerMm; }

// A4 portrait, 210 x 297 mm.
inline constexpr double kA4Width = 210.0 * kPointsPerMm;
inline constexpr double kA4Height = 297.0 * kPointsPerMm;

}  // namespace tarvelo::pdf
