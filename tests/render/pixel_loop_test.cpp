// Lumivex: the byte of a colour component, against the plain rounding of
// tests/plain_formulas.h: 255 c in long double, nearest, ties to even.
#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>

#include "plain_formulas.h"
#include "render/pixel_loop.h"

namespace lumivex {
namespace {

using testing::PlainByte;

// Around every point where the byte changes, (k + 1/2) / 255, the doubles a
// few hundred steps either side: the ties and their neighbours.
TEST(ColourByteTest, EveryRoundingBoundary) {
  ASSERT_EQ(std::fegetround(), FE_TONEAREST);
  for (int k = 0; k <= 255; ++k) {
    const double middle = static_cast<double>((k + 0.5L) / 255);
    double below = middle, above = middle;
    for (int step = 0; step < 300; ++step) {
      ASSERT_EQ(ColourByte(below), PlainByte(below)) << k << " " << below;
      ASSERT_EQ(ColourByte(above), PlainByte(above)) << k << " " << above;
      below = std::nextafter(below, 0.0);
      above = std::nextafter(above, 2.0);
    }
  }
}

TEST(ColourByteTest, EndsAndClamps) {
  const double cases[] = {0.0,
                          -0.0,
                          1.0,
                          std::nextafter(1.0, 0.0),
                          std::nextafter(1.0, 2.0),
                          std::numeric_limits<double>::denorm_min(),
                          -1e300,
                          1e300,
                          std::numeric_limits<double>::infinity(),
                          -std::numeric_limits<double>::infinity(),
                          0.5,
                          1.0 / 255,
                          254.5 / 255,
                          0.5 / 255};
  for (double c : cases) EXPECT_EQ(ColourByte(c), PlainByte(c)) << c;
  EXPECT_EQ(ColourByte(1e300), 255);
  EXPECT_EQ(ColourByte(-1e300), 0);
}

TEST(ColourByteTest, RandomComponents) {
  std::mt19937_64 random(20261224);
  std::uniform_real_distribution<double> unit(-0.1, 1.1);
  for (int i = 0; i < 1000000; ++i) {
    const double c = unit(random);
    ASSERT_EQ(ColourByte(c), PlainByte(c)) << c;
  }
}

}  // namespace
}  // namespace lumivex
