// Lumivex tests: the correctly rounded long double functions.
// The expected values are the true values rounded to 64 bits, worked out to
// 90 decimal digits by hand (series in decimal arithmetic); several are
// inputs where a host library is one unit off in the last place.
#include "geometry/extended_math.h"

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

TEST(ExtendedMath, InfinitiesAndNaNsAsTheHostGivesThem) {
  const Real inf = std::numeric_limits<Real>::infinity();
  EXPECT_EQ(CorrectExp(-inf), 0);
  EXPECT_EQ(CorrectExp(inf), inf);
  EXPECT_EQ(CorrectExp(20000), inf);
  EXPECT_EQ(CorrectExp(-20000), 0);
  EXPECT_TRUE(std::isnan(CorrectExp(std::numeric_limits<Real>::quiet_NaN())));
  EXPECT_TRUE(std::isnan(CorrectSin(inf)));
}

// The short path must round to the same double as the long one, also for
// the highlight powers of a scene: the log of a cosine times an exponent.
TEST(ExtendedMath, ExpToDoubleIsTheCorrectExpRounded) {
  std::mt19937_64 random(5);
  int differ = 0;
  for (int i = 0; i < 200000; ++i) {
    const double cosine = static_cast<double>(random() >> 11) * 0x1p-53;
    const double exponent = static_cast<double>(random() % 100000) / (i % 2 == 0 ? 100 : 1);
    const Real x = std::log(Real(cosine)) * exponent;
    if (CorrectExpToDouble(x) != static_cast<double>(CorrectExp(x)) && ++differ <= 3)
      ADD_FAILURE() << "e^" << static_cast<double>(x);
  }
  for (const Real x : {-746.0L, -745.5L, -708.5L, -708.0L, 0.0L, 709.0L, 709.8L, 710.0L})
    EXPECT_EQ(CorrectExpToDouble(x), static_cast<double>(CorrectExp(x))) << static_cast<double>(x);
}

}  // namespace
}  // namespace lumivex
