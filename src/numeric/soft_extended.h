// Lumivex: the x87 extended format in software, for hosts whose long double
// is not it. A value has the x87 unit's layout and semantics at 64-bit
// precision control: a 64-bit significand with an explicit leading bit, a
// 15-bit exponent, round to nearest even after every operation, gradual
// underflow into the extended subnormals, overflow to infinity, and the
// unit's rules for the NaN an operation gives.
#pragma once

#include <bit>
#include <compare>
#include <cstdint>
#include <iosfwd>
#include <limits>
#include <type_traits>
#include <utility>

namespace lumivex {

// Its own namespace, so that its functions (found by argument-dependent
// lookup) hide no host function of the same name.
namespace soft {

class SoftExtended {
 public:
  constexpr SoftExtended() = default;
  constexpr SoftExtended(double v) : SoftExtended(FromDouble(v)) {}
  constexpr SoftExtended(float v) : SoftExtended(FromDouble(v)) {}
  constexpr SoftExtended(int v) : SoftExtended(FromInteger(v < 0, Magnitude(v))) {}
  constexpr SoftExtended(long v) : SoftExtended(FromInteger(v < 0, Magnitude(v))) {}
  constexpr SoftExtended(long long v) : SoftExtended(FromInteger(v < 0, Magnitude(v))) {}
  constexpr SoftExtended(unsigned v) : SoftExtended(FromInteger(false, v)) {}
  constexpr SoftExtended(unsigned long v) : SoftExtended(FromInteger(false, v)) {}
  constexpr SoftExtended(unsigned long long v) : SoftExtended(FromInteger(false, v)) {}
  /// The host's long double rounded to the nearest extended value: exact
  /// where the host's long double is the x87 format, and for every literal
  /// of at most 64 significant bits.
  constexpr SoftExtended(long double v)
      : SoftExtended(std::is_constant_evaluated() ? FromLongDouble(v) : FromHostLongDouble(v)) {}

  /// The value with these fields: the sign, the biased exponent (0 to
  /// 32767) and the significand with its explicit leading bit.
  static constexpr SoftExtended FromFields(bool negative, unsigned exponent, std::uint64_t significand) {
    SoftExtended v;
    v.Significand_ = significand;
    v.SignExponent_ = static_cast<std::uint16_t>((negative ? 0x8000u : 0u) | (exponent & 0x7FFFu));
    return v;
  }

  constexpr std::uint64_t Significand() const { return Significand_; }
  constexpr unsigned BiasedExponent() const { return SignExponent_ & 0x7FFFu; }
  constexpr bool Negative() const { return (SignExponent_ & 0x8000u) != 0; }
  constexpr bool IsNaN() const { return BiasedExponent() == 0x7FFF && (Significand_ << 1) != 0; }
  constexpr bool IsInfinity() const { return BiasedExponent() == 0x7FFF && (Significand_ << 1) == 0; }
  constexpr bool IsFinite() const { return BiasedExponent() != 0x7FFF; }
  constexpr bool IsZero() const { return Significand_ == 0 && BiasedExponent() != 0x7FFF; }

  /// Rounded once to the nearest double (subnormal doubles included).
  constexpr explicit operator double() const;
  /// Rounded once to the nearest float.
  explicit operator float() const { return static_cast<float>(static_cast<double>(*this)); }
  /// Truncated towards zero, as a cast truncates; a value outside the
  /// type's range gives the type's smallest value, as the x87 unit does.
  constexpr explicit operator long long() const;
  constexpr explicit operator unsigned long long() const;
  constexpr explicit operator int() const;
  constexpr explicit operator long() const { return static_cast<long>(static_cast<long long>(*this)); }
  constexpr explicit operator unsigned long() const {
    return static_cast<unsigned long>(static_cast<unsigned long long>(*this));
  }
  /// Exact where the host's long double has 64 significand bits or more.
  explicit operator long double() const;

  friend constexpr SoftExtended operator+(SoftExtended a, SoftExtended b);
  friend constexpr SoftExtended operator-(SoftExtended a, SoftExtended b);
  friend constexpr SoftExtended operator*(SoftExtended a, SoftExtended b);
  friend constexpr SoftExtended operator/(SoftExtended a, SoftExtended b);
  friend constexpr SoftExtended operator-(SoftExtended a) {
    a.SignExponent_ ^= 0x8000u;
    return a;
  }
  friend constexpr SoftExtended operator+(SoftExtended a) { return a; }
  constexpr SoftExtended& operator+=(SoftExtended b) { return *this = *this + b; }
  constexpr SoftExtended& operator-=(SoftExtended b) { return *this = *this - b; }
  constexpr SoftExtended& operator*=(SoftExtended b) { return *this = *this * b; }
  constexpr SoftExtended& operator/=(SoftExtended b) { return *this = *this / b; }

  friend constexpr std::partial_ordering operator<=>(SoftExtended a, SoftExtended b);
  friend constexpr bool operator==(SoftExtended a, SoftExtended b) {
    return (a <=> b) == std::partial_ordering::equivalent;
  }

 private:
  static constexpr std::uint64_t Magnitude(long long v) {
    return v < 0 ? ~static_cast<std::uint64_t>(v) + 1 : static_cast<std::uint64_t>(v);
  }

  // An integer of at most 64 bits is exact in the format.
  static constexpr SoftExtended FromInteger(bool negative, std::uint64_t m) {
    if (m == 0) return FromFields(negative, 0, 0);
    const int shift = std::countl_zero(m);
    return FromFields(negative, static_cast<unsigned>(16383 + 63 - shift), m << shift);
  }

  static constexpr SoftExtended FromDouble(double v) {
    const auto bits = __builtin_bit_cast(std::uint64_t, v);
    const bool negative = (bits >> 63) != 0;
    const auto exponent = static_cast<unsigned>((bits >> 52) & 0x7FF);
    const std::uint64_t fraction = bits & ((std::uint64_t{1} << 52) - 1);
    if (exponent == 0x7FF) {
      // A signalling NaN comes in quieted, as the unit loads it.
      const std::uint64_t quiet = fraction == 0 ? 0 : std::uint64_t{1} << 62;
      return FromFields(negative, 0x7FFF, (std::uint64_t{1} << 63) | quiet | (fraction << 11));
    }
    if (exponent == 0) {
      if (fraction == 0) return FromFields(negative, 0, 0);
      const int shift = std::countl_zero(fraction);
      return FromFields(negative, static_cast<unsigned>(16383 - 1022 - (shift - 11)), fraction << shift);
    }
    return FromFields(negative, exponent - 1023 + 16383, (std::uint64_t{1} << 63) | (fraction << 11));
  }

  // At run time: the fields themselves where the host's long double is the
  // x87 format, else by frexp.
  static SoftExtended FromHostLongDouble(long double v);

  // By halving and doubling, which are exact in any binary format, so that
  // it can run at compile time.
  static constexpr SoftExtended FromLongDouble(long double v) {
    if (v != v) return FromFields(true, 0x7FFF, 0xC000000000000000u);
    const bool negative = v < 0 || (v == 0 && 1 / v < 0);
    long double m = negative ? -v : v;
    if (m == 0) return FromFields(negative, 0, 0);
    if (m > std::numeric_limits<long double>::max()) return FromFields(negative, 0x7FFF, std::uint64_t{1} << 63);
    int exponent = 0;  // of m's leading bit
    while (m >= 0x1p1024L) m /= 0x1p1024L, exponent += 1024;
    while (m >= 2) m /= 2, ++exponent;
    while (m < 0x1p-1024L) m *= 0x1p1024L, exponent -= 1024;
    while (m < 1) m *= 2, --exponent;
    // The extended subnormals keep fewer bits: round at their last place.
    const int bits = exponent < -16382 ? 64 - (-16382 - exponent) : 64;
    if (bits <= 0) {
      const bool aboveHalf = bits == 0 && m > 1;
      return FromFields(negative, 0, aboveHalf ? 1 : 0);
    }
    long double place = 1;
    for (int i = 1; i < bits; ++i) place *= 2;
    long double rest = m * place;
    std::uint64_t whole = 0;
    for (int i = bits - 1; i >= 0; --i, place /= 2)
      if (rest >= place) rest -= place, whole |= std::uint64_t{1} << i;
    if (rest > 0.5L || (rest == 0.5L && (whole & 1) != 0)) ++whole;
    if (bits < 64) {
      // whole counts units of the smallest subnormal.
      if (whole >> 63) return FromFields(negative, 1, whole);
      return FromFields(negative, 0, whole);
    }
    if (whole == 0) {  // carried out of 64 bits
      whole = std::uint64_t{1} << 63;
      ++exponent;
    }
    if (exponent > 16383) return FromFields(negative, 0x7FFF, std::uint64_t{1} << 63);
    return FromFields(negative, static_cast<unsigned>(exponent + 16383), whole);
  }

  std::uint64_t Significand_ = 0;
  std::uint16_t SignExponent_ = 0;
};

/// The functions the program calls on its intermediates, as the host's
/// libm gives them for long double.
SoftExtended sqrt(SoftExtended x);

/// The fields in hexadecimal and the nearest double, for messages.
std::ostream& operator<<(std::ostream& out, SoftExtended x);
constexpr bool isfinite(SoftExtended x) { return x.IsFinite(); }
constexpr bool isnan(SoftExtended x) { return x.IsNaN(); }
constexpr bool isinf(SoftExtended x) { return x.IsInfinity(); }
constexpr bool signbit(SoftExtended x) { return x.Negative(); }

/// The x87 unit's default NaN, which an invalid operation gives.
inline constexpr SoftExtended SoftExtendedDefaultNaN = SoftExtended::FromFields(true, 0x7FFF, 0xC000000000000000u);
inline constexpr SoftExtended SoftExtendedInfinity = SoftExtended::FromFields(false, 0x7FFF, 0x8000000000000000u);

// The arithmetic, in the header so that it inlines and runs at compile time.
// The normal paths of + and * are forced inline: on WebAssembly a call
// passes and returns the value through memory, which costs more than the
// sum itself. The rare cases stay out of line.
#if defined(__GNUC__) || defined(__clang__)
#define LUMIVEX_SOFT_INLINE [[gnu::always_inline]] inline
#define LUMIVEX_SOFT_OUTLINE [[gnu::noinline]]
#else
#define LUMIVEX_SOFT_INLINE inline
#define LUMIVEX_SOFT_OUTLINE
#endif

namespace detail {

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

constexpr Unpacked Unpack(SoftExtended v) {
  // A subnormal has the smallest normal exponent's scale.
  const int biased = v.BiasedExponent() == 0 ? 1 : static_cast<int>(v.BiasedExponent());
  return {v.Negative(), biased - Bias - 63, v.Significand()};
}

// The significand with its leading bit at bit 63, the exponent moved to suit.
constexpr Unpacked Normalised(SoftExtended v) {
  Unpacked u = Unpack(v);
  const int shift = std::countl_zero(u.Significand);
  u.Significand <<= shift;
  u.Exponent -= shift;
  return u;
}

constexpr int LeadingZeros(U128 m) {
  const auto high = static_cast<std::uint64_t>(m >> 64);
  return high != 0 ? std::countl_zero(high) : 64 + std::countl_zero(static_cast<std::uint64_t>(m));
}

constexpr SoftExtended Zero(bool negative) { return SoftExtended::FromFields(negative, 0, 0); }
constexpr SoftExtended Infinity(bool negative) { return SoftExtended::FromFields(negative, MaxExponent, LeadingBit); }

// (-1)^negative m 2^exponent, m nonzero, with `sticky` set when nonzero bits
// lie below m's last: rounded to nearest even at the format's precision,
// into the subnormals below the normal range and to infinity above it.
constexpr SoftExtended Round(bool negative, int exponent, U128 m, bool sticky) {
  if (m == 0) return Zero(negative);
  const int zeros = LeadingZeros(m);
  m <<= zeros;
  exponent -= zeros;
  int biased = exponent + 127 + Bias;  // of the leading bit, now bit 127
  if (biased >= 1) {
    // A normal result, the common case: the upper half is the significand.
    auto significand = static_cast<std::uint64_t>(m >> 64);
    const auto rest = static_cast<std::uint64_t>(m);
    if ((rest >> 63) != 0 && ((rest << 1) != 0 || sticky || (significand & 1) != 0) && ++significand == 0) {
      significand = LeadingBit;  // carried out of 64 bits
      ++biased;
    }
    if (biased >= static_cast<int>(MaxExponent)) return Infinity(negative);
    return SoftExtended::FromFields(negative, static_cast<unsigned>(biased), significand);
  }
  int drop = 64;  // bits of m below the significand
  if (biased < 1) {
    drop += 1 - biased;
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
  // A carry into bit 63 makes the smallest normal.
  return SoftExtended::FromFields(negative, (significand & LeadingBit) != 0 ? 1 : 0, significand);
}

constexpr SoftExtended Quieted(SoftExtended v) {
  return SoftExtended::FromFields(v.Negative(), v.BiasedExponent(), v.Significand() | QuietBit);
}

constexpr bool Signalling(SoftExtended v) { return (v.Significand() & QuietBit) == 0; }

// The NaN an operation with a NaN operand gives: a quiet one before a
// signalling one, else the larger significand, quieted.
constexpr SoftExtended PickNaN(SoftExtended a, SoftExtended b) {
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
constexpr SoftExtended AddMagnitudes(Unpacked a, Unpacked b, bool subtract) {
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

constexpr bool MagnitudeBelow(Unpacked a, Unpacked b) {
  return a.Exponent < b.Exponent || (a.Exponent == b.Exponent && a.Significand < b.Significand);
}

// The whole part of |x| < 2^64 and whether the fraction is 0, above, at or
// below a half (-1, 0, 1 as below, at, above a half; 2 for none).
struct WholeAndFraction {
  std::uint64_t Whole;
  bool Fraction;
  int HalfOrder;  // -1 below a half, 0 a half, 1 above
};

constexpr WholeAndFraction Split(Unpacked u) {
  if (u.Exponent >= 0) return {u.Significand << u.Exponent, false, -1};
  if (u.Exponent <= -65) return {0, u.Significand != 0, -1};
  const int shift = -u.Exponent;
  const std::uint64_t whole = shift == 64 ? 0 : u.Significand >> shift;
  const U128 rest = (U128(u.Significand) << 64) >> shift;  // the fraction at the top of 64 bits
  const auto fraction = static_cast<std::uint64_t>(rest);
  const int order = fraction == LeadingBit ? 0 : (fraction > LeadingBit ? 1 : -1);
  return {whole, fraction != 0, order};
}

constexpr SoftExtended Whole(bool negative, std::uint64_t whole) {
  if (whole == 0) return Zero(negative);
  return Round(negative, 0, whole, false);
}

// x rounded to a whole number: up, down or to nearest even by `mode`.
enum class Direction { Nearest, Up, Down };

constexpr SoftExtended ToWhole(SoftExtended x, Direction mode) {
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

// The common cases in 64-bit words, kept small so that they inline: both
// operands normal and the result normal; anything else goes the general way.
LUMIVEX_SOFT_INLINE constexpr SoftExtended RoundWords(bool negative, int biased, std::uint64_t high, std::uint64_t low,
                                                      bool sticky) {
  if ((low >> 63) != 0 && ((low << 1) != 0 || sticky || (high & 1) != 0) && ++high == 0) {
    high = LeadingBit;
    ++biased;
  }
  if (biased >= static_cast<int>(MaxExponent)) return Infinity(negative);
  return SoftExtended::FromFields(negative, static_cast<unsigned>(biased), high);
}

LUMIVEX_SOFT_INLINE constexpr SoftExtended AddNormal(SoftExtended a, SoftExtended b) {
  if (a.BiasedExponent() < b.BiasedExponent() ||
      (a.BiasedExponent() == b.BiasedExponent() && a.Significand() < b.Significand()))
    std::swap(a, b);
  const bool negative = a.Negative();
  int biased = static_cast<int>(a.BiasedExponent());
  const unsigned distance = a.BiasedExponent() - b.BiasedExponent();
  const std::uint64_t sb = b.Significand();
  // b shifted to a's scale as two words, and whether bits fell off the end.
  std::uint64_t bh = 0, bl = 0;
  bool sticky = false;
  if (distance == 0) {
    bh = sb;
  } else if (distance < 64) {
    bh = sb >> distance;
    bl = sb << (64 - distance);
  } else if (distance < 128) {
    bl = distance == 64 ? sb : sb >> (distance - 64);
    sticky = distance > 64 && (sb << (128 - distance)) != 0;
  } else {
    sticky = true;
  }
  std::uint64_t high = 0, low = 0;
  if (a.Negative() == b.Negative()) {
    high = a.Significand() + bh;
    low = bl;
    if (high < bh) {  // carried: one place right
      sticky = sticky || (low & 1) != 0;
      low = (low >> 1) | (high << 63);
      high = (high >> 1) | LeadingBit;
      ++biased;
    }
    return RoundWords(negative, biased, high, low, sticky);
  }
  // The lost bits as one at the bottom, 64 places below the significand.
  bl |= sticky ? 1 : 0;
  low = 0 - bl;
  high = a.Significand() - bh - (bl != 0 ? 1 : 0);
  if (high == 0 && low == 0) return Zero(false);
  if ((high >> 63) == 0) {
    const int zeros = high != 0 ? std::countl_zero(high) : 64 + std::countl_zero(low);
    if (biased - zeros < 1) return Round(negative, biased - Bias - 127, (U128(high) << 64) | low, false);
    if (zeros >= 64) {
      high = low << (zeros - 64);
      low = 0;
    } else {
      high = (high << zeros) | (low >> (64 - zeros));
      low <<= zeros;
    }
    biased -= zeros;
  }
  return RoundWords(negative, biased, high, low, false);
}

// The exact 128-bit product of two 64-bit words as high and low words. On
// WebAssembly a 128-bit multiply is a library call on 128-bit operands;
// four 32-bit products are cheaper there. Elsewhere it is one instruction.
struct Words {
  std::uint64_t High;
  std::uint64_t Low;
};

LUMIVEX_SOFT_INLINE constexpr Words MultiplyWords(std::uint64_t a, std::uint64_t b) {
#if defined(__wasm__)
  const std::uint64_t a0 = a & 0xFFFFFFFFu, a1 = a >> 32;
  const std::uint64_t b0 = b & 0xFFFFFFFFu, b1 = b >> 32;
  const std::uint64_t p00 = a0 * b0;
  const std::uint64_t p01 = a0 * b1;
  const std::uint64_t p10 = a1 * b0;
  const std::uint64_t p11 = a1 * b1;
  // The middle column cannot overflow: at most 3 (2^32 - 1) summed.
  const std::uint64_t middle = (p00 >> 32) + (p01 & 0xFFFFFFFFu) + (p10 & 0xFFFFFFFFu);
  return {p11 + (p01 >> 32) + (p10 >> 32) + (middle >> 32), (middle << 32) | (p00 & 0xFFFFFFFFu)};
#else
  const U128 product = U128(a) * b;
  return {static_cast<std::uint64_t>(product >> 64), static_cast<std::uint64_t>(product)};
#endif
}

LUMIVEX_SOFT_INLINE constexpr SoftExtended MultiplyNormal(SoftExtended a, SoftExtended b) {
  const bool negative = a.Negative() != b.Negative();
  Words m = MultiplyWords(a.Significand(), b.Significand());
  int biased = static_cast<int>(a.BiasedExponent() + b.BiasedExponent()) - Bias + 1;
  if ((m.High >> 63) == 0) {
    m.High = (m.High << 1) | (m.Low >> 63);
    m.Low <<= 1;
    --biased;
  }
  if (biased < 1) return Round(negative, biased - Bias - 127, (U128(m.High) << 64) | m.Low, false);
  return RoundWords(negative, biased, m.High, m.Low, false);
}

LUMIVEX_SOFT_INLINE constexpr bool Normal(SoftExtended a) { return a.BiasedExponent() - 1u < MaxExponent - 1u; }

LUMIVEX_SOFT_INLINE constexpr bool BothNormal(SoftExtended a, SoftExtended b) { return Normal(a) && Normal(b); }

}  // namespace detail

namespace detail {

// + where an operand is zero, subnormal, infinite or a NaN.
LUMIVEX_SOFT_OUTLINE constexpr SoftExtended AddSpecial(SoftExtended a, SoftExtended b) {
  if (a.IsNaN() || b.IsNaN()) return detail::PickNaN(a, b);
  if (a.IsInfinity()) return b.IsInfinity() && a.Negative() != b.Negative() ? SoftExtendedDefaultNaN : a;
  if (b.IsInfinity()) return b;
  if (a.IsZero() && b.IsZero()) return detail::Zero(a.Negative() && b.Negative());
  if (a.IsZero()) return b;
  if (b.IsZero()) return a;
  detail::Unpacked x = detail::Unpack(a);
  detail::Unpacked y = detail::Unpack(b);
  if (detail::MagnitudeBelow(x, y)) std::swap(x, y);
  return detail::AddMagnitudes(x, y, x.Negative != y.Negative);
}

// * where an operand is zero, subnormal, infinite or a NaN.
LUMIVEX_SOFT_OUTLINE constexpr SoftExtended MultiplySpecial(SoftExtended a, SoftExtended b) {
  if (a.IsNaN() || b.IsNaN()) return detail::PickNaN(a, b);
  const bool negative = a.Negative() != b.Negative();
  if (a.IsInfinity() || b.IsInfinity())
    return a.IsZero() || b.IsZero() ? SoftExtendedDefaultNaN : detail::Infinity(negative);
  if (a.IsZero() || b.IsZero()) return detail::Zero(negative);
  const detail::Unpacked x = detail::Unpack(a);
  const detail::Unpacked y = detail::Unpack(b);
  return detail::Round(negative, x.Exponent + y.Exponent, detail::U128(x.Significand) * y.Significand, false);
}

}  // namespace detail

LUMIVEX_SOFT_INLINE constexpr SoftExtended operator+(SoftExtended a, SoftExtended b) {
  if (detail::BothNormal(a, b)) [[likely]]
    return detail::AddNormal(a, b);
  // A normal value plus a zero is that value, whatever the zero's sign.
  if (detail::Normal(a) && b.IsZero()) return a;
  if (detail::Normal(b) && a.IsZero()) return b;
  return detail::AddSpecial(a, b);
}

LUMIVEX_SOFT_INLINE constexpr SoftExtended operator-(SoftExtended a, SoftExtended b) {
  // A NaN keeps its sign, so it must not pass through the negation.
  if (detail::BothNormal(a, b)) [[likely]]
    return detail::AddNormal(a, -b);
  if (a.IsNaN() || b.IsNaN()) return detail::PickNaN(a, b);
  return detail::AddSpecial(a, -b);
}

LUMIVEX_SOFT_INLINE constexpr SoftExtended operator*(SoftExtended a, SoftExtended b) {
  if (detail::BothNormal(a, b)) [[likely]]
    return detail::MultiplyNormal(a, b);
  if ((detail::Normal(a) && b.IsZero()) || (detail::Normal(b) && a.IsZero()))
    return detail::Zero(a.Negative() != b.Negative());
  return detail::MultiplySpecial(a, b);
}

constexpr SoftExtended operator/(SoftExtended a, SoftExtended b) {
  if (a.IsNaN() || b.IsNaN()) return detail::PickNaN(a, b);
  const bool negative = a.Negative() != b.Negative();
  if (a.IsInfinity()) return b.IsInfinity() ? SoftExtendedDefaultNaN : detail::Infinity(negative);
  if (b.IsInfinity()) return detail::Zero(negative);
  if (b.IsZero()) return a.IsZero() ? SoftExtendedDefaultNaN : detail::Infinity(negative);
  if (a.IsZero()) return detail::Zero(negative);
  const detail::Unpacked x = detail::Normalised(a);
  const detail::Unpacked y = detail::Normalised(b);
  // 64 + 62 bits of the quotient (at least 126 significant), then whether
  // anything remains.
  const detail::U128 numerator = detail::U128(x.Significand) << 64;
  const detail::U128 high = numerator / y.Significand;
  const detail::U128 remainder = (numerator % y.Significand) << 62;
  const detail::U128 quotient = (high << 62) | (remainder / y.Significand);
  const bool sticky = remainder % y.Significand != 0;
  return detail::Round(negative, x.Exponent - y.Exponent - 64 - 62, quotient, sticky);
}

constexpr std::partial_ordering operator<=>(SoftExtended a, SoftExtended b) {
  if (a.IsNaN() || b.IsNaN()) return std::partial_ordering::unordered;
  if (a.IsZero() && b.IsZero()) return std::partial_ordering::equivalent;
  if (a.Negative() != b.Negative()) return a.Negative() ? std::partial_ordering::less : std::partial_ordering::greater;
  if (a.BiasedExponent() == b.BiasedExponent() && a.Significand() == b.Significand())
    return std::partial_ordering::equivalent;
  const bool below = a.BiasedExponent() < b.BiasedExponent() ||
                     (a.BiasedExponent() == b.BiasedExponent() && a.Significand() < b.Significand());
  return below != a.Negative() ? std::partial_ordering::less : std::partial_ordering::greater;
}

constexpr SoftExtended::operator double() const {
  const std::uint64_t sign = Negative() ? detail::LeadingBit : 0;
  if (BiasedExponent() - (16383u - 1022u) <= 2045u && (Significand_ >> 63) != 0) {
    // A normal double: 53 of the 64 bits kept, the 11 below rounded off.
    std::uint64_t kept = Significand_ >> 11;
    const std::uint64_t rest = Significand_ << 53;
    std::uint64_t biased = BiasedExponent() - 16383u + 1023u;
    if ((rest >> 63) != 0 && ((rest << 1) != 0 || (kept & 1) != 0) && (++kept >> 53) != 0) {
      kept >>= 1;
      ++biased;
    }
    if (biased >= 0x7FF) return __builtin_bit_cast(double, sign | (std::uint64_t{0x7FF} << 52));
    return __builtin_bit_cast(double, sign | (biased << 52) | (kept & ((std::uint64_t{1} << 52) - 1)));
  }
  if (IsNaN()) {
    const std::uint64_t fraction = ((Significand_ >> 11) & ((std::uint64_t{1} << 52) - 1)) | (std::uint64_t{1} << 51);
    return __builtin_bit_cast(double, sign | (std::uint64_t{0x7FF} << 52) | fraction);
  }
  if (IsInfinity()) return __builtin_bit_cast(double, sign | (std::uint64_t{0x7FF} << 52));
  if (IsZero()) return __builtin_bit_cast(double, sign);
  const detail::Unpacked u = detail::Normalised(*this);
  const int leading = u.Exponent + 63;
  if (leading > 1023) return __builtin_bit_cast(double, sign | (std::uint64_t{0x7FF} << 52));
  const int drop = leading >= -1022 ? 11 : 11 + (-1022 - leading);
  if (drop > 64) return __builtin_bit_cast(double, sign);
  std::uint64_t kept = drop == 64 ? 0 : u.Significand >> drop;
  const std::uint64_t rest = u.Significand << (64 - drop);  // drop > 0
  const bool half = (rest >> 63) != 0;
  if (half && ((rest << 1) != 0 || (kept & 1) != 0)) ++kept;
  if (leading < -1022) return __builtin_bit_cast(double, sign | kept);  // a carry makes the smallest normal
  const int field = leading + 1023;
  auto biased = static_cast<std::uint64_t>(field);
  if (kept >> 53) {
    kept >>= 1;
    ++biased;
  }
  if (biased >= 0x7FF) return __builtin_bit_cast(double, sign | (std::uint64_t{0x7FF} << 52));
  return __builtin_bit_cast(double, sign | (biased << 52) | (kept & ((std::uint64_t{1} << 52) - 1)));
}

constexpr SoftExtended::operator long long() const {
  constexpr long long Indefinite = std::numeric_limits<long long>::min();
  if (!IsFinite()) return Indefinite;
  if (IsZero()) return 0;
  const detail::Unpacked u = detail::Normalised(*this);
  if (u.Exponent >= 0) return Indefinite;
  const detail::WholeAndFraction s = detail::Split(u);
  if (s.Whole >= detail::LeadingBit) return Indefinite;  // -2^63 is the indefinite value too
  const auto magnitude = static_cast<long long>(s.Whole);
  return Negative() ? -magnitude : magnitude;
}

constexpr SoftExtended::operator unsigned long long() const {
  if (Negative() || !IsFinite()) return static_cast<unsigned long long>(static_cast<long long>(*this));
  if (IsZero()) return 0;
  const detail::Unpacked u = detail::Normalised(*this);
  if (u.Exponent > 0) return static_cast<unsigned long long>(std::numeric_limits<long long>::min());
  if (u.Exponent == 0) return u.Significand;
  return detail::Split(u).Whole;
}

constexpr SoftExtended::operator int() const {
  const long long v = static_cast<long long>(*this);
  if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
    return std::numeric_limits<int>::min();
  return static_cast<int>(v);
}

constexpr SoftExtended fabs(SoftExtended x) { return x.Negative() ? -x : x; }

constexpr SoftExtended nearbyint(SoftExtended x) { return detail::ToWhole(x, detail::Direction::Nearest); }
constexpr SoftExtended ceil(SoftExtended x) { return detail::ToWhole(x, detail::Direction::Up); }
constexpr SoftExtended floor(SoftExtended x) { return detail::ToWhole(x, detail::Direction::Down); }

constexpr SoftExtended frexp(SoftExtended x, int* exponent) {
  *exponent = 0;
  if (x.IsNaN()) return detail::Quieted(x);
  if (!x.IsFinite() || x.IsZero()) return x;
  const detail::Unpacked u = detail::Normalised(x);
  *exponent = u.Exponent + 64;
  return SoftExtended::FromFields(u.Negative, detail::Bias - 1, u.Significand);
}

constexpr SoftExtended ldexp(SoftExtended x, int exponent) {
  if (x.IsNaN()) return detail::Quieted(x);
  if (!x.IsFinite() || x.IsZero()) return x;
  const detail::Unpacked u = detail::Unpack(x);
  // Beyond these every finite value overflows or vanishes.
  const int n = exponent > 40000 ? 40000 : (exponent < -40000 ? -40000 : exponent);
  return detail::Round(u.Negative, u.Exponent + n, u.Significand, false);
}

}  // namespace soft

using soft::SoftExtended;
using soft::SoftExtendedDefaultNaN;

}  // namespace lumivex

template <>
class std::numeric_limits<lumivex::SoftExtended> {
  using T = lumivex::SoftExtended;

 public:
  static constexpr bool is_specialized = true;
  static constexpr bool is_signed = true;
  static constexpr bool is_integer = false;
  static constexpr bool is_exact = false;
  static constexpr bool is_iec559 = true;
  static constexpr bool has_infinity = true;
  static constexpr bool has_quiet_NaN = true;
  static constexpr bool has_signaling_NaN = true;
  static constexpr int radix = 2;
  static constexpr int digits = 64;
  static constexpr int min_exponent = -16381;
  static constexpr int max_exponent = 16384;
  static constexpr std::float_round_style round_style = std::round_to_nearest;
  static constexpr T min() noexcept { return T::FromFields(false, 1, 0x8000000000000000u); }
  static constexpr T max() noexcept { return T::FromFields(false, 0x7FFE, ~std::uint64_t{0}); }
  static constexpr T lowest() noexcept { return T::FromFields(true, 0x7FFE, ~std::uint64_t{0}); }
  static constexpr T epsilon() noexcept { return T::FromFields(false, 16383 - 63, 0x8000000000000000u); }
  static constexpr T denorm_min() noexcept { return T::FromFields(false, 0, 1); }
  static constexpr T infinity() noexcept { return lumivex::soft::SoftExtendedInfinity; }
  static constexpr T quiet_NaN() noexcept { return T::FromFields(false, 0x7FFF, 0xC000000000000000u); }
  static constexpr T signaling_NaN() noexcept { return T::FromFields(false, 0x7FFF, 0xA000000000000000u); }
};
