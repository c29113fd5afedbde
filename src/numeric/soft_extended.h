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
#include <limits>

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
  constexpr SoftExtended(long double v) : SoftExtended(FromLongDouble(v)) {}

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
  explicit operator double() const;
  /// Rounded once to the nearest float.
  explicit operator float() const { return static_cast<float>(static_cast<double>(*this)); }
  /// Truncated towards zero, as a cast truncates; a value outside the
  /// type's range gives the type's smallest value, as the x87 unit does.
  explicit operator long long() const;
  explicit operator unsigned long long() const;
  explicit operator int() const;
  explicit operator long() const { return static_cast<long>(static_cast<long long>(*this)); }
  /// Exact where the host's long double has 64 significand bits or more.
  explicit operator long double() const;

  friend SoftExtended operator+(SoftExtended a, SoftExtended b);
  friend SoftExtended operator-(SoftExtended a, SoftExtended b);
  friend SoftExtended operator*(SoftExtended a, SoftExtended b);
  friend SoftExtended operator/(SoftExtended a, SoftExtended b);
  friend constexpr SoftExtended operator-(SoftExtended a) {
    a.SignExponent_ ^= 0x8000u;
    return a;
  }
  friend constexpr SoftExtended operator+(SoftExtended a) { return a; }
  SoftExtended& operator+=(SoftExtended b) { return *this = *this + b; }
  SoftExtended& operator-=(SoftExtended b) { return *this = *this - b; }
  SoftExtended& operator*=(SoftExtended b) { return *this = *this * b; }
  SoftExtended& operator/=(SoftExtended b) { return *this = *this / b; }

  friend std::partial_ordering operator<=>(SoftExtended a, SoftExtended b);
  friend bool operator==(SoftExtended a, SoftExtended b) { return (a <=> b) == 0; }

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
    const auto bits = std::bit_cast<std::uint64_t>(v);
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
SoftExtended fabs(SoftExtended x);
SoftExtended sqrt(SoftExtended x);
SoftExtended nearbyint(SoftExtended x);
SoftExtended ceil(SoftExtended x);
SoftExtended floor(SoftExtended x);
SoftExtended frexp(SoftExtended x, int* exponent);
SoftExtended ldexp(SoftExtended x, int exponent);
inline bool isfinite(SoftExtended x) { return x.IsFinite(); }
inline bool isnan(SoftExtended x) { return x.IsNaN(); }
inline bool isinf(SoftExtended x) { return x.IsInfinity(); }
inline bool signbit(SoftExtended x) { return x.Negative(); }

/// The x87 unit's default NaN, which an invalid operation gives.
inline constexpr SoftExtended SoftExtendedDefaultNaN = SoftExtended::FromFields(true, 0x7FFF, 0xC000000000000000u);
inline constexpr SoftExtended SoftExtendedInfinity = SoftExtended::FromFields(false, 0x7FFF, 0x8000000000000000u);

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
