// Lumivex tests: operands for comparing the software extended format with
// the x87 unit's long double, bit for bit, and the comparison itself.
// Each draw is its own statement, so that every compiler draws in the same
// order. Operands are drawn so that the hard cases come up often: significands
// with long runs of ones or zeros (half-way cases and carries out of the
// significand), pairs of nearly equal values (cancellation), exponents near
// the extended and the double overflow and subnormal thresholds, and
// zeros, infinities and NaNs of both signs.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "numeric/soft_extended.h"

namespace lumivex::testing {

// The hardware's bits of a long double, as fields.
inline SoftExtended FromHardware(long double v) {
  std::uint64_t significand = 0;
  std::uint16_t signExponent = 0;
  std::memcpy(&significand, &v, sizeof significand);
  std::memcpy(&signExponent, reinterpret_cast<const unsigned char*>(&v) + sizeof significand, sizeof signExponent);
  return SoftExtended::FromFields((signExponent & 0x8000u) != 0, signExponent & 0x7FFFu, significand);
}

inline long double ToHardware(SoftExtended v) {
  long double h = 0;
  const std::uint64_t significand = v.Significand();
  const auto signExponent = static_cast<std::uint16_t>((v.Negative() ? 0x8000u : 0u) | v.BiasedExponent());
  std::memcpy(&h, &significand, sizeof significand);
  std::memcpy(reinterpret_cast<unsigned char*>(&h) + sizeof significand, &signExponent, sizeof signExponent);
  return h;
}

inline bool SameBits(SoftExtended a, SoftExtended b) {
  return a.Significand() == b.Significand() && a.BiasedExponent() == b.BiasedExponent() && a.Negative() == b.Negative();
}

inline std::string Describe(SoftExtended v) {
  std::ostringstream out;
  out << (v.Negative() ? "-" : "+") << "0x" << std::hex << v.Significand() << std::dec << "e"
      << static_cast<int>(v.BiasedExponent());
  return out.str();
}

class OperandSource {
 public:
  explicit OperandSource(std::uint64_t seed) : Random_(seed) {}

  std::uint64_t Bits() { return Random_(); }
  int Below(int n) { return static_cast<int>(Random_() % static_cast<std::uint64_t>(n)); }

  // A significand with its leading bit: random, or made of runs.
  std::uint64_t Significand() {
    const std::uint64_t lead = std::uint64_t{1} << 63;
    switch (Below(6)) {
      case 0:
        return lead | Bits();
      case 1: {  // a run of ones or zeros below the leading bit, the rest random
        const int length = Below(64);
        const std::uint64_t run = length == 0 ? 0 : ((std::uint64_t{1} << length) - 1) << (63 - length);
        const std::uint64_t rest = Bits();
        return lead | (Below(2) == 0 ? rest | run : rest & ~run);
      }
      case 2:  // few bits set
        return lead | (std::uint64_t{1} << Below(64)) | (std::uint64_t{1} << Below(64));
      case 3:  // all ones, or all ones but a few
        return ~std::uint64_t{0} ^ (Below(2) == 0 ? 0 : (std::uint64_t{1} << Below(63)));
      case 4:  // a double's 53 bits and then a chosen pattern of 11
      {
        const std::uint64_t top = Bits() & ~std::uint64_t{0x7FF};
        return lead | top | (Below(2) == 0 ? 0x400 : (Bits() & 0x7FF));
      }
      default: {
        const int shift = Below(64);
        return lead | (Bits() << shift);
      }
    }
  }

  // A biased exponent, mostly near the middle, otherwise near a threshold.
  unsigned Exponent() {
    const int spread = Below(3) == 0 ? 140 : 8;
    const int offset = Below(2 * spread + 1) - spread;
    int centre = 16383;
    switch (Below(8)) {
      case 0:
        centre = 1;
        break;  // the extended subnormal threshold
      case 1:
        centre = 0x7FFE;
        break;  // the extended overflow
      case 2:
        centre = 16383 + 1024;
        break;  // the double overflow
      case 3:
        centre = 16383 - 1022;
        break;  // the double subnormals
      case 4:
        centre = 16383 - 1074;
        break;  // the smallest double
      case 5:
        centre = 16383 + Below(32767) - 16383;
        break;
      default:
        break;
    }
    const int e = centre + offset;
    return static_cast<unsigned>(e < 1 ? 1 : (e > 0x7FFE ? 0x7FFE : e));
  }

  SoftExtended Special() {
    const bool negative = Below(2) == 0;
    switch (Below(6)) {
      case 0:
        return SoftExtended::FromFields(negative, 0, 0);
      case 1:
        return SoftExtended::FromFields(negative, 0x7FFF, std::uint64_t{1} << 63);
      case 2: {  // a quiet NaN with a payload
        const int shift = Below(64);
        return SoftExtended::FromFields(negative, 0x7FFF, (std::uint64_t{3} << 62) | (Bits() >> shift));
      }
      case 3: {  // a signalling NaN
        const int shift = 2 + Below(62);
        const std::uint64_t payload = (Bits() >> shift) | 1;
        return SoftExtended::FromFields(negative, 0x7FFF, (std::uint64_t{1} << 63) | payload);
      }
      case 4: {  // a subnormal
        const int shift = 1 + Below(63);
        return SoftExtended::FromFields(negative, 0, Significand() >> shift);
      }
      default:
        return SoftExtended::FromFields(negative, 0x7FFF, 0xC000000000000000u);
    }
  }

  SoftExtended Operand() {
    if (Below(16) == 0) return Special();
    const bool negative = Below(2) == 0;
    const unsigned exponent = Exponent();
    return SoftExtended::FromFields(negative, exponent, Significand());
  }

  // A second operand near the first, or anything: cancellation, alignment
  // by about 64 places (half-way sums) and equal exponents.
  SoftExtended Partner(SoftExtended a) {
    if (!a.IsFinite() || a.BiasedExponent() == 0 || Below(3) == 0) return Operand();
    const bool negative = Below(2) == 0 ? a.Negative() : !a.Negative();
    const int shift = Below(4) == 0 ? 60 + Below(10) : Below(4);
    int e = static_cast<int>(a.BiasedExponent()) + (Below(2) == 0 ? -shift : shift);
    e = e < 1 ? 1 : (e > 0x7FFE ? 0x7FFE : e);
    std::uint64_t s = a.Significand();
    switch (Below(4)) {
      case 0: {  // the last bits changed
        const int place = 40 + Below(24);
        s ^= Bits() >> place;
        break;
      }
      case 1:
        s = Significand();
        break;
      case 2:
        break;  // the same significand
      default:
        s ^= std::uint64_t{1} << Below(63);
        break;
    }
    return SoftExtended::FromFields(negative, static_cast<unsigned>(e), s | (std::uint64_t{1} << 63));
  }

 private:
  std::mt19937_64 Random_;
};

// Every operation on `count` operand pairs from `seed`, against the
// hardware's; the first few differences are described in `faults`. Returns
// how many results differed.
inline std::uint64_t CompareWithHardware(std::uint64_t count, std::uint64_t seed, std::vector<std::string>& faults) {
  OperandSource source(seed);
  std::uint64_t differences = 0;
  const auto note = [&](const char* what, SoftExtended a, SoftExtended b, const std::string& got,
                        const std::string& want) {
    ++differences;
    if (faults.size() < 20)
      faults.push_back(std::string(what) + "(" + Describe(a) + ", " + Describe(b) + "): " + got + ", hardware " + want);
  };
  const auto check = [&](const char* what, SoftExtended a, SoftExtended b, SoftExtended got, long double want) {
    const SoftExtended expected = FromHardware(want);
    if (!SameBits(got, expected)) note(what, a, b, Describe(got), Describe(expected));
  };
  const auto checkValue = [&](const char* what, SoftExtended a, SoftExtended b, auto got, auto want) {
    if (std::memcmp(&got, &want, sizeof got) != 0) note(what, a, b, std::to_string(got), std::to_string(want));
  };
  for (std::uint64_t i = 0; i < count; ++i) {
    const SoftExtended a = source.Operand();
    const SoftExtended b = source.Partner(a);
    const long double x = ToHardware(a);
    const long double y = ToHardware(b);
    check("add", a, b, a + b, x + y);
    check("sub", a, b, a - b, x - y);
    check("mul", a, b, a * b, x * y);
    check("div", a, b, a / b, x / y);
    check("sqrt", a, b, sqrt(a), std::sqrt(x));
    checkValue("less", a, b, a < b, x < y);
    checkValue("equal", a, b, a == b, x == y);
    checkValue("less-equal", a, b, a <= b, x <= y);
    checkValue("to-double", a, b, static_cast<double>(a), static_cast<double>(x));
    // A double from a value near the double thresholds, back exactly.
    const auto d = static_cast<double>(x);
    check("from-double", a, b, SoftExtended(d), static_cast<long double>(d));
    check("nearbyint", a, b, nearbyint(a), std::nearbyint(x));
    check("ceil", a, b, ceil(a), std::ceil(x));
    check("floor", a, b, floor(a), std::floor(x));
    const int near = source.Below(200) - 100;
    const int n = near + (source.Below(4) == 0 ? source.Below(33000) - 16500 : 0);
    // A signalling NaN comes back from glibc's ldexp and frexp quieted, as the
    // soft type gives it, and from the Windows run time's as it went in; the
    // program passes them none, so they are compared where the two agree.
    const bool signalling = a.IsNaN() && (a.Significand() & (std::uint64_t{1} << 62)) == 0;
    if (!signalling) {
      check("ldexp", a, SoftExtended(n), ldexp(a, n), std::ldexp(x, n));
      int softExponent = 0;
      int hardExponent = 0;
      check("frexp", a, b, frexp(a, &softExponent), std::frexp(x, &hardExponent));
      if (a.IsFinite()) checkValue("frexp-exponent", a, b, softExponent, hardExponent);
    }
    if (std::fabs(x) < 0x1p63L) checkValue("to-integer", a, b, static_cast<long long>(a), static_cast<long long>(x));
  }
  return differences;
}

}  // namespace lumivex::testing
