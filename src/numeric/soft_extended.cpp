// Lumivex: the square root of the software extended format, and its
// conversion to the host's long double.
#include "numeric/soft_extended.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <ostream>

namespace lumivex::soft {

using namespace detail;

namespace {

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

SoftExtended SoftExtended::FromHostLongDouble(long double v) {
  if constexpr (std::numeric_limits<long double>::digits == 64 &&
                std::numeric_limits<long double>::max_exponent == 16384) {
    SoftExtended x;
    std::memcpy(&x.Significand_, &v, sizeof x.Significand_);
    std::memcpy(&x.SignExponent_, reinterpret_cast<const unsigned char*>(&v) + sizeof x.Significand_,
                sizeof x.SignExponent_);
    return x;
  } else {
    if (!std::isfinite(v) || v == 0 || std::fabs(v) < 0x1p-16382L) return FromLongDouble(v);
    int exponent = 0;
    const long double scaled = std::ldexp(std::frexp(std::fabs(v), &exponent), 64);  // in [2^63, 2^64)
    const auto whole = static_cast<std::uint64_t>(scaled);
    const long double rest = scaled - static_cast<long double>(whole);  // exact
    const bool up = rest > 0.5L || (rest == 0.5L && (whole & 1) != 0);
    return Round(v < 0, exponent - 64, U128(whole) + (up ? 1 : 0), false);
  }
}

SoftExtended::operator long double() const {
  if constexpr (std::numeric_limits<long double>::digits == 64 &&
                std::numeric_limits<long double>::max_exponent == 16384) {
    long double v = 0;
    std::memcpy(&v, &Significand_, sizeof Significand_);
    std::memcpy(reinterpret_cast<unsigned char*>(&v) + sizeof Significand_, &SignExponent_, sizeof SignExponent_);
    return v;
  } else {
    if (IsNaN())
      return Negative() ? -std::numeric_limits<long double>::quiet_NaN()
                        : std::numeric_limits<long double>::quiet_NaN();
    if (IsInfinity())
      return Negative() ? -std::numeric_limits<long double>::infinity() : std::numeric_limits<long double>::infinity();
    const Unpacked u = Unpack(*this);
    const long double magnitude = std::ldexp(static_cast<long double>(u.Significand), u.Exponent);
    return Negative() ? -magnitude : magnitude;
  }
}

std::ostream& operator<<(std::ostream& out, SoftExtended x) {
  const auto flags = out.flags();
  out << (x.Negative() ? "-" : "+") << "0x" << std::hex << x.Significand() << "p" << std::dec
      << static_cast<int>(x.BiasedExponent()) - 16383 - 63 << " (" << static_cast<double>(x) << ")";
  out.flags(flags);
  return out;
}

}  // namespace lumivex::soft
