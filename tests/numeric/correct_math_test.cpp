// Lumivex tests: the correctly rounded long double functions.
// The expected values are the true values rounded to 64 bits, worked out to
// 90 decimal digits by hand (series in decimal arithmetic); several are
// inputs where a host library is one unit off in the last place.
#include "numeric/correct_math.h"
#include "numeric/host_math.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

namespace lumivex {
namespace {

struct Case {
  Real (*Function)(Real);
  const char* Name;
  Real Input;
  Real Expected;
};

TEST(ExtendedMath, RoundsCorrectly) {
  const Case cases[] = {
      {CorrectExp, "exp", -0xb5e6ff9ba561cb52p-56L, 0xbe12561d6ab8d917p-326L},
      {CorrectExp, "exp", -0x83d5ecd840add39fp-58L, 0xaee505e332e9facbp-111L},
      {CorrectExp, "exp", -0x96dcfb48b3c396aep-57L, 0x9086fc06c16e3da3p-172L},
      {CorrectExp, "exp", 0x8000000000000000p-133L, 1},
      {CorrectExp, "exp", 12, 0x9ef0b2a69be4d175p-46L},
      {CorrectExp, "exp", 0, 1},
      {CorrectSin, "sin", 0xc69576a3b4150c23p-62L, 0x9e8edaa3b6a6fdffp-68L},
      {CorrectSin, "sin", 0xc095e2eed2ea31a1p-62L, 0x873a10a3a16ad7dep-66L},
      {CorrectSin, "sin", 0x860a91c16b9b2800p-64L, 0xfffffffffffff8d5p-65L},
      {CorrectSin, "sin", -0x860a91c16b9b2800p-64L, -0xfffffffffffff8d5p-65L},
      {CorrectCos, "cos", 0xd051fceb69efd4c1p-63L, -0xe8246cbb567f3c56p-68L},
      {CorrectCos, "cos", 0xbb8c166bb43fdd8bp-63L, 0xd7d5782d028b4dbdp-67L},
      {CorrectCos, "cos", 0x860a91c16b9b2800p-64L, 0xddb3d742c26555afp-64L},
      {CorrectCos, "cos", 0, 1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.Function(c.Input), c.Expected) << c.Name << "(" << static_cast<double>(c.Input) << ")";
}

// Arguments far beyond a few turns, where the reduction needs thousands of
// bits of 2/pi. Expected values from `tools/make-two-over-pi --value X`,
// which reduces with its own pi and sums the series in whole numbers. The
// 0xf28ab6... and 0x16ac5b... inputs are the long double and the double
// closest to a multiple of pi/2 (2^-77 and 2^-61 of a quarter turn off);
// at the last two glibc's sine and cosine are a unit off.
TEST(ExtendedMath, LargeArgumentsReduceExactly) {
  struct LargeCase {
    Real Input;
    Real Sin;
    Real Cos;
  };
  const LargeCase cases[] = {
      {0x8000000000000000p-39L, -0xc7917c219eb76ff5p-64L, 0xa056b3f9f864d0a2p-64L},    // 2^24
      {0x8000000000000000p0L, 0xfffb6fea16e2a218p-64L, 0xc1551bad9e19f383p-70L},       // 2^63
      {0x878678326eac9000p10L, -0xda29d5bb5f9cb87dp-64L, 0x85f167780e479c9ap-64L},     // 1e22
      {0x8e679c2f5e44ff8fp960L, 0xfff324a592cfcefdp-64L, 0xa24282526eeb740ap-69L},     // 1e308
      {0xd1ba8323fe558c61p13224L, 0x90de0837a745738ap-64L, 0xd31143593ff9dec5p-64L},   // 1e4000
      {0xffffffffffffffffp16320L, 0xfdfd9d4b6d0e5f7cp-64L, -0x800bbd0061d4f543p-66L},  // the largest
      {0xf28ab66522546ee1p10531L, -0x8000000000000000p-63L, -0xb05944258a463fafp-139L},
      {-0xf28ab66522546ee1p10531L, 0x8000000000000000p-63L, -0xb05944258a463fafp-139L},
      {0x16ac5b262ca1ffp797L, 0x8000000000000000p-63L, -0x8a5739735d1177a3p-124L},
      {0xaa6c2caf278dc3f3p8365L, 0x8c5ae6e010a11dd5p-66L, -0xfd957860123f6a62p-64L},
      {0x890438234438bde5p12563L, -0xffff7f29bba1dca7p-64L, -0x806ae5569a93586fp-71L},
  };
  for (const LargeCase& c : cases) {
    EXPECT_EQ(CorrectSin(c.Input), c.Sin) << "sin(" << static_cast<double>(c.Input) << ")";
    EXPECT_EQ(CorrectCos(c.Input), c.Cos) << "cos(" << static_cast<double>(c.Input) << ")";
  }
}

#ifndef _WIN32
// glibc reduces large arguments exactly too, so the two differ only where
// glibc's long double sine misses the correct rounding by a unit (about one
// argument in twenty), and the tangent the camera takes, rounded to double,
// only where that unit lands on a double's half-way point (about one in
// 50000).
TEST(ExtendedMath, LargeArgumentsAgreeWithGlibc) {
  std::mt19937_64 random(11);
  constexpr int Count = 200000;
  int lastBit = 0;
  int tangents = 0;
  const auto withinAUnit = [](long double a, long double b) { return a == b || std::nextafter(a, b) == b; };
  for (int i = 0; i < Count; ++i) {
    const auto m = static_cast<long double>(random() | 0x8000000000000000);
    const int exponent = 24 + static_cast<int>(random() % (16384 - 24));
    const long double x = std::ldexp(m, exponent - 64) * (i % 2 == 0 ? 1 : -1);
    const auto sine = static_cast<long double>(CorrectSin(x));
    const auto cosine = static_cast<long double>(CorrectCos(x));
    if (!withinAUnit(sine, std::sin(x)) || !withinAUnit(cosine, std::cos(x))) ADD_FAILURE() << "x = " << x;
    if (sine != std::sin(x) || cosine != std::cos(x)) ++lastBit;
    if (static_cast<double>(sine / cosine) != static_cast<double>(std::sin(x) / std::cos(x))) ++tangents;
  }
  EXPECT_LE(lastBit, Count / 10);
  EXPECT_LE(tangents, Count / 10000);
}
#endif

TEST(ExtendedMath, InfinitiesAndNaNsAsTheHostGivesThem) {
  const Real inf = std::numeric_limits<Real>::infinity();
  EXPECT_EQ(CorrectExp(-inf), 0);
  EXPECT_EQ(CorrectExp(inf), inf);
  EXPECT_EQ(CorrectExp(20000), inf);
  EXPECT_EQ(CorrectExp(-20000), 0);
  EXPECT_TRUE(real::isnan(CorrectExp(std::numeric_limits<Real>::quiet_NaN())));
  EXPECT_TRUE(real::isnan(CorrectSin(inf)));
}

// The short path must round to the same double as the long one, also for
// the highlight powers of a scene: the log of a cosine times an exponent.
TEST(ExtendedMath, ExpToDoubleIsTheCorrectExpRounded) {
  std::mt19937_64 random(5);
  int differ = 0;
  for (int i = 0; i < 200000; ++i) {
    const double cosine = static_cast<double>(random() >> 11) * 0x1p-53;
    const double exponent = static_cast<double>(random() % 100000) / (i % 2 == 0 ? 100 : 1);
    const Real x = HostLog(Real(cosine)) * exponent;
    if (CorrectExpToDouble(x) != static_cast<double>(CorrectExp(x)) && ++differ <= 3)
      ADD_FAILURE() << "e^" << static_cast<double>(x);
  }
  for (const Real x : {-746.0L, -745.5L, -708.5L, -708.0L, 0.0L, 709.0L, 709.8L, 710.0L})
    EXPECT_EQ(CorrectExpToDouble(x), static_cast<double>(CorrectExp(x))) << static_cast<double>(x);
}

}  // namespace
}  // namespace lumivex
