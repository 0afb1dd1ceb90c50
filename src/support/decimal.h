// Exact decimal numbers for money, quantities and rates.
//
// A Decimal is a value type: mantissa (a signed 128-bit integer) x 10^-scale,
// with 0 <= scale <= 28 carried per value. Arithmetic is exact; the only
// places where digits are dropped are quantize(), divide() and
// to_string(places), each with an explicit rounding mode. Whatever cannot be
// represented exactly (an overflow of the 128-bit mantissa, a scale above 28
// that cannot be reduced without rounding, a division by zero, a malformed
// text) throws DecimalError: a Decimal never holds a wrong number.
//
// Thread safety: immutable value; safe to share between threads.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tarvelo::support {

class DecimalError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

enum class Rounding {
  HalfUp,    // halves away from zero: 2.345 -> 2.35, -2.345 -> -2.35
  HalfEven,  // halves to the even neighbour: 2.345 -> 2.34, 2.355 -> 2.36
};

class Decimal {
 public:
  static constexpr int kMaxScale = 28;

  // Zero with scale 0.
  Decimal() = default;

  static Decimal from_int(int64_t value);
  // `units` x 10^-scale, e.g. from_minor(1250, 2) == 12.50. Throws
  // DecimalError when scale is outside 0..28.
  static Decimal from_minor(int64_t units, int scale);
  // `mantissa` x 10^-scale. Throws DecimalError when scale is outside 0..28
  // or the mantissa is the one value without a negation (-2^127).
  static Decimal from_mantissa(__int128 mantissa, int scale);

  // Accepts an optional sign, digits and at most one decimal separator
  // ('.' or the Latvian ','), with blanks (space, tab, CR, LF) around:
  // "12", "-12.50", " 12,50 ", ".5", "5.". Refuses everything else (empty,
  // two separators, exponents, letters, inner blanks, too many digits) with
  // DecimalError. The scale is the number of fraction digits given
  // (trailing zeros beyond 28 places are dropped; other digits there refuse).
  static Decimal parse(std::string_view text);
  // As parse(), with no value instead of the error.
  static std::optional<Decimal> try_parse(std::string_view text) noexcept;

  // The value in units of 10^-scale, exactly. Throws DecimalError when that
  // would need rounding or does not fit in int64_t.
  int64_t to_minor(int scale) const;

  // The value rounded to `places` (0..28) fraction digits; the result has
  // scale `places`. Throws DecimalError on overflow or a bad `places`.
  Decimal quantize(int places, Rounding rounding) const;

  // Exact. The sum's scale is the larger of the two; the product's scale is
  // the sum of the two, reduced to 28 only when that drops just zeros.
  Decimal operator+(const Decimal& other) const;
  Decimal operator-(const Decimal& other) const;
  Decimal operator*(const Decimal& other) const;
  Decimal operator-() const;
  Decimal& operator+=(const Decimal& other) { return *this = *this + other; }
  Decimal& operator-=(const Decimal& other) { return *this = *this - other; }
  Decimal& operator*=(const Decimal& other) { return *this = *this * other; }

  // *this / divisor rounded to `places` fraction digits (result scale
  // `places`). Throws DecimalError for a zero divisor or on overflow.
  Decimal divide(const Decimal& divisor, int places, Rounding rounding) const;

  // By value across scales: 1.50 == 1.5.
  std::strong_ordering operator<=>(const Decimal& other) const;
  bool operator==(const Decimal& other) const;

  bool is_zero() const { return mantissa_ == 0; }
  bool is_negative() const { return mantissa_ < 0; }
  Decimal abs() const;
  int scale() const { return scale_; }
  __int128 mantissa() const { return mantissa_; }

  // With its own scale: "12.50", "-0.05", "7" (scale 0). Zero has no sign.
  std::string to_string() const;
  // Rounded half up to `places` fraction digits: to_string(2) of 2.345 is
  // "2.35".
  std::string to_string(int places) const;

 private:
  Decimal(__int128 mantissa, int scale) : mantissa_(mantissa), scale_(scale) {}

  __int128 mantissa_ = 0;
  int scale_ = 0;
};

}  // namespace tarvelo::support
