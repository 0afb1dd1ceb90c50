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

// round(n x 10^e / d) for e >= 0 when n x 10^e itself does not fit: long
// division one digit at a time, so only the quotient has to fit.
i128 divide_scaled_rounded(i128 n, i128 d, int e, Rounding rounding) {
  u128 num = static_cast<u128>(n < 0 ? -n : n);
  u128 den = static_cast<u128>(d < 0 ? -d : d);
  u128 q = num / den;
  u128 r = num % den;
  const u128 limit = static_cast<u128>(std::numeric_limits<i128>::max());
  for (int i = 0; i < e; ++i) {
    // Next digit: 10 r = digit x den + new r, by ten additions modulo den;
    // acc and r stay below den <= 2^127, so acc + r cannot wrap.
    u128 acc = 0;
    unsigned digit = 0;
    for (int j = 0; j < 10; ++j) {
      acc += r;
      if (acc >= den) {
        acc -= den;
        ++digit;
      }
    }
    r = acc;
    if (__builtin_mul_overflow(q, static_cast<u128>(10), &q)) overflow();
    q += digit;
    if (q > limit) overflow();
  }
  u128 rest = den - r;
  bool away = r > rest || (r != 0 && r == rest && (rounding == Rounding::HalfUp || q % 2 != 0));
  if (away && ++q > limit) overflow();
  i128 result = static_cast<i128>(q);
  return (n < 0) != (d < 0) ? -result : result;
}

// |a| x |b| / 10^drop when that is exact and fits; for products whose
// mantissa passes 128 bits before the extra places are dropped. Works on a
// 256-bit product in four 64-bit limbs (least significant first).
i128 multiply_wide_and_drop(i128 a, i128 b, int drop) {
  u128 x = static_cast<u128>(a < 0 ? -a : a);
  u128 y = static_cast<u128>(b < 0 ? -b : b);
  uint64_t xs[2] = {static_cast<uint64_t>(x), static_cast<uint64_t>(x >> 64)};
  uint64_t ys[2] = {static_cast<uint64_t>(y), static_cast<uint64_t>(y >> 64)};
  uint64_t limbs[4] = {0, 0, 0, 0};
  for (int i = 0; i < 2; ++i) {
    u128 carry = 0;
    for (int j = 0; j < 2; ++j) {
      u128 t = static_cast<u128>(xs[i]) * ys[j] + limbs[i + j] + carry;
      limbs[i + j] = static_cast<uint64_t>(t);
      carry = t >> 64;
    }
    limbs[i + 2] = static_cast<uint64_t>(carry);
  }
  for (int k = 0; k < drop; ++k) {
    u128 rem = 0;
    for (int i = 3; i >= 0; --i) {
      u128 cur = (rem << 64) | limbs[i];
      limbs[i] = static_cast<uint64_t>(cur / 10);
      rem = cur % 10;
    }
    if (rem != 0) throw DecimalError("decimal product needs more than 28 places");
  }
  if (limbs[2] != 0 || limbs[3] != 0 || (limbs[1] >> 63) != 0) overflow();
  i128 m = static_cast<i128>((static_cast<u128>(limbs[1]) << 64) | limbs[0]);
  return (a < 0) != (b < 0) ? -m : m;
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
  int s = scale_ + other.scale_;
  i128 m;
  bool fits = !__builtin_mul_overflow(mantissa_, other.mantissa_, &m) && m != kMin;
  if (s <= kMaxScale) {
    if (!fits) overflow();
    return Decimal(m, s);
  }
  if (!fits)
    return Decimal(multiply_wide_and_drop(mantissa_, other.mantissa_, s - kMaxScale), kMaxScale);
  i128 p = pow10(s - kMaxScale);
  if (m % p != 0) throw DecimalError("decimal product needs more than 28 places");
  return Decimal(m / p, kMaxScale);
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
    i128 scaled;
    if (!try_scale_up(n, e, &scaled))
      return Decimal(divide_scaled_rounded(n, d, e, rounding), places);
    n = scaled;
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
