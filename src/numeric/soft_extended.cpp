// Lumivex: the arithmetic of the software extended format. Each operation
// forms its exact result (or, for a quotient, enough bits of it and whether
// any nonzero bit lies beyond them) in 128-bit integers and rounds it once.
#include "numeric/soft_extended.h"

#include <cmath>
#include <cstring>
#include <utility>
#include <limits>

namespace lumivex::soft {

namespace {

__extension__ using U128 = unsigned __int128;

constexpr int Bias = 16383;
constexpr unsigned MaxExponent = 0x7FFF;
constexpr std::uint64_t LeadingBit = std::uint64_t{1} << 63;
constexpr std::uint64_t QuietBit = std::uint64_t{1} << 62;

// A finite value as sig 2^exp.
struct Unpacked {
  bool Negative;
  int Exponent;
  std::uint64_t Significand;
};

Unpacked Unpack(SoftExtended v) {
  // A subnormal has the smallest normal exponent's scale.
  const int biased = v.BiasedExponent() == 0 ? 1 : static_cast<int>(v.BiasedExponent());
  return {v.Negative(), biased - Bias - 63, v.Significand()};
}

// The significand with its leading bit at bit 63, the exponent moved to suit.
Unpacked Normalised(SoftExtended v) {
  Unpacked u = Unpack(v);
  const int shift = std::countl_zero(u.Significand);
  u.Significand <<= shift;
  u.Exponent -= shift;
  return u;
}

int LeadingZeros(U128 m) {
  const auto high = static_cast<std::uint64_t>(m >> 64);
  return high != 0 ? std::countl_zero(high) : 64 + std::countl_zero(static_cast<std::uint64_t>(m));
}

SoftExtended Zero(bool negative) { return SoftExtended::FromFields(negative, 0, 0); }
SoftExtended Infinity(bool negative) { return SoftExtended::FromFields(negative, MaxExponent, LeadingBit); }

// (-1)^negative m 2^exponent, m nonzero, with `sticky` set when nonzero bits
// lie below m's last: rounded to nearest even at the format's precision,
// into the subnormals below the normal range and to infinity above it.
SoftExtended Round(bool negative, int exponent, U128 m, bool sticky) {
  const int zeros = LeadingZeros(m);
  m <<= zeros;
  exponent -= zeros;
  int biased = exponent + 127 + Bias;  // of the leading bit, now bit 127
  int drop = 64;                       // bits of m below the significand
  if (biased < 1) {
    drop += 1 - biased;
    biased = 0;
  }
  std::uint64_t significand = 0;
  bool half = false;
  bool below = sticky;
  if (drop >= 129) {
    below = true;
  } else if (drop == 128) {
    half = (m >> 127) != 0;
    below = below || (m << 1) != 0;
  } else {
    significand = static_cast<std::uint64_t>(m >> drop);
    const U128 rest = m << (128 - drop);  // the dropped bits, at the top
    half = (rest >> 127) != 0;
    below = below || (rest << 1) != 0;
  }
  if (half && (below || (significand & 1) != 0)) ++significand;
  if (biased == 0) {
    // A carry into bit 63 makes the smallest normal.
    return SoftExtended::FromFields(negative, (significand & LeadingBit) != 0 ? 1 : 0, significand);
  }
  if (significand == 0) {  // carried out of 64 bits
    significand = LeadingBit;
    ++biased;
  }
  if (biased >= static_cast<int>(MaxExponent)) return Infinity(negative);
  return SoftExtended::FromFields(negative, static_cast<unsigned>(biased), significand);
}

SoftExtended Quieted(SoftExtended v) {
  return SoftExtended::FromFields(v.Negative(), v.BiasedExponent(), v.Significand() | QuietBit);
}

bool Signalling(SoftExtended v) { return (v.Significand() & QuietBit) == 0; }

// The NaN an operation with a NaN operand gives: a quiet one before a
// signalling one, else the larger significand, quieted.
SoftExtended PickNaN(SoftExtended a, SoftExtended b) {
  if (!a.IsNaN()) return Quieted(b);
  if (!b.IsNaN()) return Quieted(a);
  if (Signalling(a) != Signalling(b)) return Signalling(a) ? Quieted(b) : Quieted(a);
  const std::uint64_t sa = a.Significand() | QuietBit;
  const std::uint64_t sb = b.Significand() | QuietBit;
  if (sa != sb) return sa > sb ? Quieted(a) : Quieted(b);
  return Quieted(a.Negative() ? b : a);
}

// |a| + |b| or |a| - |b| with |a| >= |b|, both finite and nonzero. The
// bits of b shifted out are kept as one sticky bit at the bottom, below 62
// guard bits, so the one rounding sees the exact sum.
SoftExtended AddMagnitudes(Unpacked a, Unpacked b, bool subtract) {
  const U128 ma = U128(a.Significand) << 62;
  U128 mb = U128(b.Significand) << 62;
  const int distance = a.Exponent - b.Exponent;
  if (distance >= 126) {
    mb = 1;
  } else if (distance > 0) {
    const bool lost = (mb & ((U128(1) << distance) - 1)) != 0;
    mb = (mb >> distance) | (lost ? 1 : 0);
  }
  const U128 m = subtract ? ma - mb : ma + mb;
  if (m == 0) return Zero(false);
  return Round(a.Negative, a.Exponent - 62, m, false);
}

bool MagnitudeBelow(Unpacked a, Unpacked b) {
  return a.Exponent < b.Exponent || (a.Exponent == b.Exponent && a.Significand < b.Significand);
}

// The whole part of |x| < 2^64 and whether the fraction is 0, above, at or
// below a half (-1, 0, 1 as below, at, above a half; 2 for none).
struct WholeAndFraction {
  std::uint64_t Whole;
  bool Fraction;
  int HalfOrder;  // -1 below a half, 0 a half, 1 above
};

WholeAndFraction Split(Unpacked u) {
  if (u.Exponent >= 0) return {u.Significand << u.Exponent, false, -1};
  if (u.Exponent <= -65) return {0, u.Significand != 0, -1};
  const int shift = -u.Exponent;
  const std::uint64_t whole = shift == 64 ? 0 : u.Significand >> shift;
  const U128 rest = (U128(u.Significand) << 64) >> shift;  // the fraction at the top of 64 bits
  const auto fraction = static_cast<std::uint64_t>(rest);
  const int order = fraction == LeadingBit ? 0 : (fraction > LeadingBit ? 1 : -1);
  return {whole, fraction != 0, order};
}

SoftExtended Whole(bool negative, std::uint64_t whole) {
  if (whole == 0) return Zero(negative);
  return Round(negative, 0, whole, false);
}

// x rounded to a whole number: up, down or to nearest even by `mode`.
enum class Direction { Nearest, Up, Down };

SoftExtended ToWhole(SoftExtended x, Direction mode) {
  if (!x.IsFinite()) return x.IsNaN() ? Quieted(x) : x;
  if (x.IsZero()) return x;
  const Unpacked u = Normalised(x);
  if (u.Exponent >= 0) return x;
  const WholeAndFraction s = Split(u);
  std::uint64_t whole = s.Whole;
  bool up = false;
  if (mode == Direction::Nearest) up = s.HalfOrder > 0 || (s.HalfOrder == 0 && (whole & 1) != 0);
  if (mode == Direction::Up) up = s.Fraction && !u.Negative;
  if (mode == Direction::Down) up = s.Fraction && u.Negative;
  if (up) ++whole;
  return Whole(u.Negative, whole);
}

// The integer square root of m >= 2^126: the largest r with r r <= m.
std::uint64_t SquareRoot(U128 m) {
  constexpr std::uint64_t Largest = ~std::uint64_t{0};
  const double estimate = std::sqrt(static_cast<double>(m));
  std::uint64_t r = estimate >= 0x1p64 ? Largest : static_cast<std::uint64_t>(estimate);
  const U128 newton = (U128(r) + m / r) >> 1;
  r = newton > Largest ? Largest : static_cast<std::uint64_t>(newton);
  while (U128(r) * r > m) --r;
  while (r != Largest && U128(r + 1) * (r + 1) <= m) ++r;
  return r;
}

}  // namespace

SoftExtended operator+(SoftExtended a, SoftExtended b) {
  if (a.IsNaN() || b.IsNaN()) return PickNaN(a, b);
  if (a.IsInfinity()) return b.IsInfinity() && a.Negative() != b.Negative() ? SoftExtendedDefaultNaN : a;
  if (b.IsInfinity()) return b;
  if (a.IsZero() && b.IsZero()) return Zero(a.Negative() && b.Negative());
  if (a.IsZero()) return b;
  if (b.IsZero()) return a;
  Unpacked x = Unpack(a);
  Unpacked y = Unpack(b);
  if (MagnitudeBelow(x, y)) std::swap(x, y);
  return AddMagnitudes(x, y, x.Negative != y.Negative);
}

SoftExtended operator-(SoftExtended a, SoftExtended b) {
  if (a.IsNaN() || b.IsNaN()) return PickNaN(a, b);
  return a + -b;
}

SoftExtended operator*(SoftExtended a, SoftExtended b) {
  if (a.IsNaN() || b.IsNaN()) return PickNaN(a, b);
  const bool negative = a.Negative() != b.Negative();
  if (a.IsInfinity() || b.IsInfinity()) return a.IsZero() || b.IsZero() ? SoftExtendedDefaultNaN : Infinity(negative);
  if (a.IsZero() || b.IsZero()) return Zero(negative);
  const Unpacked x = Unpack(a);
  const Unpacked y = Unpack(b);
  return Round(negative, x.Exponent + y.Exponent, U128(x.Significand) * y.Significand, false);
}

SoftExtended operator/(SoftExtended a, SoftExtended b) {
  if (a.IsNaN() || b.IsNaN()) return PickNaN(a, b);
  const bool negative = a.Negative() != b.Negative();
  if (a.IsInfinity()) return b.IsInfinity() ? SoftExtendedDefaultNaN : Infinity(negative);
  if (b.IsInfinity()) return Zero(negative);
  if (b.IsZero()) return a.IsZero() ? SoftExtendedDefaultNaN : Infinity(negative);
  if (a.IsZero()) return Zero(negative);
  const Unpacked x = Normalised(a);
  const Unpacked y = Normalised(b);
  // 64 + 62 bits of the quotient (at least 126 significant), then whether
  // anything remains.
  const U128 numerator = U128(x.Significand) << 64;
  const U128 high = numerator / y.Significand;
  const U128 remainder = (numerator % y.Significand) << 62;
  const U128 quotient = (high << 62) | (remainder / y.Significand);
  const bool sticky = remainder % y.Significand != 0;
  return Round(negative, x.Exponent - y.Exponent - 64 - 62, quotient, sticky);
}

std::partial_ordering operator<=>(SoftExtended a, SoftExtended b) {
  if (a.IsNaN() || b.IsNaN()) return std::partial_ordering::unordered;
  if (a.IsZero() && b.IsZero()) return std::partial_ordering::equivalent;
  if (a.Negative() != b.Negative()) return a.Negative() ? std::partial_ordering::less : std::partial_ordering::greater;
  const auto magnitude = [](SoftExtended v) { return std::pair(v.BiasedExponent(), v.Significand()); };
  const auto order = magnitude(a) <=> magnitude(b);
  if (order == 0) return std::partial_ordering::equivalent;
  return (order < 0) != a.Negative() ? std::partial_ordering::less : std::partial_ordering::greater;
}

SoftExtended::operator double() const {
  const std::uint64_t sign = Negative() ? LeadingBit : 0;
  if (IsNaN()) {
    const std::uint64_t fraction = ((Significand_ >> 11) & ((std::uint64_t{1} << 52) - 1)) | (std::uint64_t{1} << 51);
    return std::bit_cast<double>(sign | (std::uint64_t{0x7FF} << 52) | fraction);
  }
  if (IsInfinity()) return std::bit_cast<double>(sign | (std::uint64_t{0x7FF} << 52));
  if (IsZero()) return std::bit_cast<double>(sign);
  const Unpacked u = Normalised(*this);
  const int leading = u.Exponent + 63;
  if (leading > 1023) return std::bit_cast<double>(sign | (std::uint64_t{0x7FF} << 52));
  const int drop = leading >= -1022 ? 11 : 11 + (-1022 - leading);
  if (drop > 64) return std::bit_cast<double>(sign);
  std::uint64_t kept = drop == 64 ? 0 : u.Significand >> drop;
  const std::uint64_t rest = u.Significand << (64 - drop);  // drop > 0
  const bool half = (rest >> 63) != 0;
  if (half && ((rest << 1) != 0 || (kept & 1) != 0)) ++kept;
  if (leading < -1022) return std::bit_cast<double>(sign | kept);  // a carry makes the smallest normal
  std::uint64_t biased = static_cast<std::uint64_t>(leading + 1023);
  if (kept >> 53) {
    kept >>= 1;
    ++biased;
  }
  if (biased >= 0x7FF) return std::bit_cast<double>(sign | (std::uint64_t{0x7FF} << 52));
  return std::bit_cast<double>(sign | (biased << 52) | (kept & ((std::uint64_t{1} << 52) - 1)));
}

SoftExtended::operator long long() const {
  constexpr long long Indefinite = std::numeric_limits<long long>::min();
  if (!IsFinite()) return Indefinite;
  if (IsZero()) return 0;
  const Unpacked u = Normalised(*this);
  if (u.Exponent >= 0) return Indefinite;
  const WholeAndFraction s = Split(u);
  if (s.Whole >= LeadingBit) return Indefinite;  // -2^63 is the indefinite value too
  const auto magnitude = static_cast<long long>(s.Whole);
  return Negative() ? -magnitude : magnitude;
}

SoftExtended::operator unsigned long long() const {
  if (Negative() || !IsFinite()) return static_cast<unsigned long long>(static_cast<long long>(*this));
  if (IsZero()) return 0;
  const Unpacked u = Normalised(*this);
  if (u.Exponent > 0) return static_cast<unsigned long long>(std::numeric_limits<long long>::min());
  if (u.Exponent == 0) return u.Significand;
  return Split(u).Whole;
}

SoftExtended::operator int() const {
  const long long v = static_cast<long long>(*this);
  if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max()) return std::numeric_limits<int>::min();
  return static_cast<int>(v);
}

SoftExtended::operator long double() const {
  if constexpr (std::numeric_limits<long double>::digits == 64 && std::numeric_limits<long double>::max_exponent == 16384) {
    long double v = 0;
    std::memcpy(&v, &Significand_, sizeof Significand_);
    std::memcpy(reinterpret_cast<unsigned char*>(&v) + sizeof Significand_, &SignExponent_, sizeof SignExponent_);
    return v;
  } else {
    if (IsNaN()) return Negative() ? -std::numeric_limits<long double>::quiet_NaN() : std::numeric_limits<long double>::quiet_NaN();
    if (IsInfinity()) return Negative() ? -std::numeric_limits<long double>::infinity() : std::numeric_limits<long double>::infinity();
    const Unpacked u = Unpack(*this);
    const long double magnitude = std::ldexp(static_cast<long double>(u.Significand), u.Exponent);
    return Negative() ? -magnitude : magnitude;
  }
}

SoftExtended fabs(SoftExtended x) { return x.Negative() ? -x : x; }

SoftExtended sqrt(SoftExtended x) {
  if (x.IsNaN()) return Quieted(x);
  if (x.IsZero()) return x;
  if (x.Negative()) return SoftExtendedDefaultNaN;
  if (x.IsInfinity()) return x;
  const Unpacked u = Normalised(x);
  // m = significand 2^shift with an even exponent left over and m in
  // [2^126, 2^128); the root of m has 64 bits, and the true root, never a
  // half-way point, lies above r + 1/2 exactly when m - r^2 > r.
  const int shift = (u.Exponent - 64) % 2 == 0 ? 64 : 63;
  const U128 m = U128(u.Significand) << shift;
  const std::uint64_t r = SquareRoot(m);
  const U128 rest = m - U128(r) * r;
  return Round(false, (u.Exponent - shift) / 2, U128(r) + (rest > r ? 1 : 0), false);
}

SoftExtended nearbyint(SoftExtended x) { return ToWhole(x, Direction::Nearest); }
SoftExtended ceil(SoftExtended x) { return ToWhole(x, Direction::Up); }
SoftExtended floor(SoftExtended x) { return ToWhole(x, Direction::Down); }

SoftExtended frexp(SoftExtended x, int* exponent) {
  *exponent = 0;
  if (x.IsNaN()) return Quieted(x);
  if (!x.IsFinite() || x.IsZero()) return x;
  const Unpacked u = Normalised(x);
  *exponent = u.Exponent + 64;
  return SoftExtended::FromFields(u.Negative, Bias - 1, u.Significand);
}

SoftExtended ldexp(SoftExtended x, int exponent) {
  if (x.IsNaN()) return Quieted(x);
  if (!x.IsFinite() || x.IsZero()) return x;
  const Unpacked u = Unpack(x);
  // Beyond these every finite value overflows or vanishes.
  const int n = exponent > 40000 ? 40000 : (exponent < -40000 ? -40000 : exponent);
  return Round(u.Negative, u.Exponent + n, u.Significand, false);
}

}  // namespace lumivex::soft
