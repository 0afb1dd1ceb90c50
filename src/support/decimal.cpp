// Decimal arithmetic on a 128-bit mantissa; every step that could overflow
// goes through the checked builtins.
#include "support/decimal.h"

#include <algorithm>
#include <limits>

namespace tarvelo::support {
namespace {

using i128 = __int128;
using u128 = unsigned __int128;

constexpr i128 kMin = std::numeric_limits<i128>::min();

[[noreturn]] void overflow() { throw DecimalError("decimal overflow"); }

void check_scale(int scale) {
  if (scale < 0 || scale > Decimal::kMaxScale) throw DecimalError("decimal scale out of range");
}

// 10^n for 0 <= n <= 38 (the largest power that fits).
i128 pow10(int n) {
  static const auto table = [] {
    struct T {
      i128 v[39];
    } t{};
    t.v[0] = 1;
    for (int i = 1; i < 39; ++i) t.v[i] = t.v[i - 1] * 10;
    return t;
  }();
  if (n < 0 || n > 38) overflow();
  return table.v[n];
}

// The mantissa as an allowed value: -2^127 has no negation, so it is never held.
i128 checked(i128 v) {
  if (v == kMin) overflow();
  return v;
}

i128 mul(i128 a, i128 b) {
  i128 r;
  if (__builtin_mul_overflow(a, b, &r)) overflow();
  return checked(r);
}

i128 add(i128 a, i128 b) {
  i128 r;
  if (__builtin_add_overflow(a, b, &r)) overflow();
  return checked(r);
}

i128 sub(i128 a, i128 b) {
  i128 r;
  if (__builtin_sub_overflow(a, b, &r)) overflow();
  return checked(r);
}

// m x 10^by, or false when that does not fit.
bool try_scale_up(i128 m, int by, i128* out) {
  if (by > 38) {
    if (m != 0) return false;
    *out = 0;
    return true;
  }
  i128 r;
  if (__builtin_mul_overflow(m, pow10(by), &r) || r == kMin) return false;
  *out = r;
  return true;
}

i128 scale_up(i128 m, int by) {
  i128 r;
  if (!try_scale_up(m, by, &r)) overflow();
  return r;
}

// n / d rounded to an integer (d != 0, neither is -2^127).
i128 divide_rounded(i128 n, i128 d, Rounding rounding) {
  i128 q = n / d;
  i128 r = n % d;
  if (r == 0) return q;
  // Compare |r| with |d| - |r| to find which neighbour is nearer, without
  // doubling anything that could overflow.
  i128 ar = r < 0 ? -r : r;
  i128 ad = d < 0 ? -d : d;
  i128 rest = ad - ar;
  bool away;
  if (ar > rest) {
    away = true;
  } else if (ar < rest) {
    away = false;
  } else {
    away = rounding == Rounding::HalfUp || (q % 2 != 0);
  }
  if (!away) return q;
  bool negative = (n < 0) != (d < 0);
  return negative ? q - 1 : q + 1;
}

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The error message for a refused text, without echoing long input.
[[noreturn]] void bad_text(std::string_view text) {
  std::string shown(text.substr(0, 40));
  throw DecimalError("not a decimal number: \"" + shown + (text.size() > 40 ? "...\"" : "\""));
}

}  // namespace

Decimal Decimal::from_int(int64_t value) { return Decimal(value, 0); }

Decimal Decimal::from_minor(int64_t units, int scale) {
  check_scale(scale);
  return Decimal(units, scale);
}

Decimal Decimal::from_mantissa(__int128 mantissa, int scale) {
  check_scale(scale);
  return Decimal(checked(mantissa), scale);
}

Decimal Decimal::parse(std::string_view text) {
  std::string_view s = text;
  while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_blank(s.back())) s.remove_suffix(1);
  bool negative = false;
  if (!s.empty() && (s.front() == '-' || s.front() == '+')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  i128 m = 0;
  int scale = 0;
  int digits = 0;
  int dropped_zeros = 0;  // fraction zeros beyond the largest scale
  bool separator = false;
  for (char c : s) {
    if (c == '.' || c == ',') {
      if (separator) bad_text(text);
      separator = true;
      continue;
    }
    if (c < '0' || c > '9') bad_text(text);
    ++digits;
    int d = c - '0';
    if (separator && scale == kMaxScale) {
      // Only zeros may follow the last representable place.
      if (d != 0) throw DecimalError("decimal has more than 28 fraction digits");
      ++dropped_zeros;
      continue;
    }
    if (__builtin_mul_overflow(m, 10, &m) || __builtin_add_overflow(m, d, &m))
      throw DecimalError("decimal number too large");
    if (separator) ++scale;
  }
  if (digits == 0) bad_text(text);
  return Decimal(negative ? -m : m, scale);
}

std::optional<Decimal> Decimal::try_parse(std::string_view text) noexcept {
  try {
    return parse(text);
  } catch (const DecimalError&) {
    return std::nullopt;
  }
}

int64_t Decimal::to_minor(int scale) const {
  check_scale(scale);
  i128 m;
  if (scale >= scale_) {
    if (!try_scale_up(mantissa_, scale - scale_, &m))
      throw DecimalError("decimal does not fit in minor units");
  } else {
    i128 p = pow10(scale_ - scale);
    if (mantissa_ % p != 0) throw DecimalError("decimal has more places than the minor unit");
    m = mantissa_ / p;
  }
  if (m < std::numeric_limits<int64_t>::min() || m > std::numeric_limits<int64_t>::max())
    throw DecimalError("decimal does not fit in minor units");
  return static_cast<int64_t>(m);
}

Decimal Decimal::quantize(int places, Rounding rounding) const {
  check_scale(places);
  if (places >= scale_) return Decimal(scale_up(mantissa_, places - scale_), places);
  return Decimal(divide_rounded(mantissa_, pow10(scale_ - places), rounding), places);
}

Decimal Decimal::operator+(const Decimal& other) const {
  int s = std::max(scale_, other.scale_);
  return Decimal(add(scale_up(mantissa_, s - scale_), scale_up(other.mantissa_, s - other.scale_)),
                 s);
}

Decimal Decimal::operator-(const Decimal& other) const {
  int s = std::max(scale_, other.scale_);
  return Decimal(sub(scale_up(mantissa_, s - scale_), scale_up(other.mantissa_, s - other.scale_)),
                 s);
}

Decimal Decimal::operator*(const Decimal& other) const {
  i128 m = mul(mantissa_, other.mantissa_);
  int s = scale_ + other.scale_;
  if (s > kMaxScale) {
    i128 p = pow10(s - kMaxScale);
    if (m % p != 0) throw DecimalError("decimal product needs more than 28 places");
    m /= p;
    s = kMaxScale;
  }
  return Decimal(m, s);
}

Decimal Decimal::operator-() const { return Decimal(-mantissa_, scale_); }

Decimal Decimal::abs() const { return mantissa_ < 0 ? -*this : *this; }

Decimal Decimal::divide(const Decimal& divisor, int places, Rounding rounding) const {
  check_scale(places);
  if (divisor.mantissa_ == 0) throw DecimalError("division by zero");
  // this / divisor = (m1 / m2) x 10^(s2 - s1); wanted in units of 10^-places.
  int e = places + divisor.scale_ - scale_;
  i128 n = mantissa_;
  i128 d = divisor.mantissa_;
  if (e >= 0) {
    n = scale_up(n, e);
  } else {
    i128 scaled;
    if (!try_scale_up(d, -e, &scaled)) {
      // |divisor'| >= 2^127 > |n|: the quotient lies strictly between -1 and
      // 1, so compare 2|n| with |divisor'| (both fit in 128 unsigned bits
      // unless the divisor is larger still, which leaves zero).
      u128 twice_n = static_cast<u128>(n < 0 ? -n : n) * 2;
      u128 ad = static_cast<u128>(d < 0 ? -d : d);
      u128 big;
      bool zero = __builtin_mul_overflow(ad, static_cast<u128>(pow10(std::min(-e, 38))), &big) ||
                  -e > 38 || twice_n < big || (twice_n == big && rounding == Rounding::HalfEven);
      if (zero) return Decimal(0, places);
      return Decimal((n < 0) != (d < 0) ? -1 : 1, places);
    }
    d = scaled;
  }
  return Decimal(divide_rounded(n, d, rounding), places);
}

std::strong_ordering Decimal::operator<=>(const Decimal& other) const {
  int s = std::max(scale_, other.scale_);
  i128 a, b;
  bool a_fits = try_scale_up(mantissa_, s - scale_, &a);
  bool b_fits = try_scale_up(other.mantissa_, s - other.scale_, &b);
  // At most one side is scaled; when it does not fit, its magnitude exceeds
  // anything the other side can hold, so its sign decides.
  if (!a_fits) return mantissa_ < 0 ? std::strong_ordering::less : std::strong_ordering::greater;
  if (!b_fits)
    return other.mantissa_ < 0 ? std::strong_ordering::greater : std::strong_ordering::less;
  return a <=> b;
}

bool Decimal::operator==(const Decimal& other) const {
  return (*this <=> other) == std::strong_ordering::equal;
}

std::string Decimal::to_string() const {
  u128 mag = mantissa_ < 0 ? static_cast<u128>(-mantissa_) : static_cast<u128>(mantissa_);
  std::string digits;
  do {
    digits.push_back(static_cast<char>('0' + static_cast<int>(mag % 10)));
    mag /= 10;
  } while (mag != 0);
  while (static_cast<int>(digits.size()) <= scale_) digits.push_back('0');
  std::reverse(digits.begin(), digits.end());
  if (scale_ > 0) digits.insert(digits.end() - scale_, '.');
  if (mantissa_ < 0) digits.insert(digits.begin(), '-');
  return digits;
}

std::string Decimal::to_string(int places) const {
  return quantize(places, Rounding::HalfUp).to_string();
}

}  // namespace tarvelo::support
