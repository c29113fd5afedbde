// Lumivex: vector operations.
#include "geometry/vector.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>
#include <string>

#include "geometry_fixture.h"
#include "shared_cases.h"

namespace lumivex {
namespace {

using testing::Describe;
using testing::SameVector;

// One row of the cross product table: Cross(A, B) must equal Product exactly, which holds because
// small whole numbers multiply and subtract without rounding in double.
struct CrossCase {
  const char* Name;
  Vector A, B, Product;
};

// Googletest finds this by argument-dependent lookup, so it has to stay in the namespace of
// CrossCase; otherwise a failing row is shown as raw bytes.
void PrintTo(const CrossCase& c, std::ostream* os) { *os << Describe(c.A) << " x " << Describe(c.B); }

class CrossTest : public ::testing::TestWithParam<CrossCase> {};

TEST_P(CrossTest, IsAxB) { EXPECT_TRUE(SameVector(Cross(GetParam().A, GetParam().B), GetParam().Product)); }

// General works out as (2*6 - 3*5, 3*4 - 1*6, 1*5 - 2*4) = (-3, 6, -3), and swapping the inputs
// flips every sign. SameVector compares with ==, so a component of -0 passes for 0.
INSTANTIATE_TEST_SUITE_P(Pairs, CrossTest,
                         ::testing::Values(CrossCase{"XY", {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
                                           CrossCase{"YX", {0, 1, 0}, {1, 0, 0}, {0, 0, -1}},
                                           CrossCase{"YZ", {0, 1, 0}, {0, 0, 1}, {1, 0, 0}},
                                           CrossCase{"ZX", {0, 0, 1}, {1, 0, 0}, {0, 1, 0}},
                                           CrossCase{"WithItself", {2, -3, 5}, {2, -3, 5}, {0, 0, 0}},
                                           CrossCase{"General", {1, 2, 3}, {4, 5, 6}, {-3, 6, -3}},
                                           CrossCase{"GeneralSwapped", {4, 5, 6}, {1, 2, 3}, {3, -6, 3}}),
                         testing::CaseName);

TEST(VectorTest, LengthAndDot) {
  EXPECT_EQ(Length({0, 0, 0}), 0);
  EXPECT_EQ(Length({3, 4, 12}), 13);
  EXPECT_EQ(Length({-3, 0, -4}), 5);
  EXPECT_EQ(Dot({1, 2, 3}, {4, -5, 6}), 12);
  EXPECT_EQ(Dot({1, 0, 0}, {0, 1, 0}), 0);
}

// The squares are carried in long double, so neither overflow nor underflow
// of the double range loses the length.
TEST(VectorTest, LengthSurvivesSquaresOutsideDoubleRange) {
  EXPECT_DOUBLE_EQ(Length({1e200, 1e200, 0}), std::sqrt(2.0) * 1e200);
  // A 3-4-5 triangle scaled down: the squares, near 1e-399, would be zero in double.
  EXPECT_DOUBLE_EQ(Length({3e-200, 0, 4e-200}), 5e-200);
}

TEST(VectorTest, AddSubCombineAddScaled) {
  EXPECT_TRUE(SameVector(Add({1, 2, 3}, {10, 20, 30}), {11, 22, 33}));
  EXPECT_TRUE(SameVector(Sub({1, 2, 3}, {10, 20, 30}), {-9, -18, -27}));
  // Each factor belongs to the vector after it: 2*1 + 3*4 = 14 in x.
  EXPECT_TRUE(SameVector(Combine(2, {1, 2, 3}, 3, {4, 5, 6}), {14, 19, 24}));
  // Only the first vector is scaled: 2*1 + 10 = 12.
  EXPECT_TRUE(SameVector(AddScaled(2, {1, 2, 3}, {10, 20, 30}), {12, 24, 36}));
}

TEST(VectorTest, ResultMayGoToAnInput) {
  Vector v{1, 2, 3};
  v = Sub(v, {1, 1, 1});
  EXPECT_TRUE(SameVector(v, {0, 1, 2}));
  // Here z is 0*0 - 1*1 = -1. If the new y, 2, were stored before z was computed, z would come out
  // as -2.
  v = Cross(v, {1, 0, 0});
  EXPECT_TRUE(SameVector(v, {0, 2, -1}));
}

TEST(VectorTest, NormaliseDividesByTheLength) {
  Vector v{3, 0, 4};
  EXPECT_TRUE(Normalise(v));
  // The comparison is exact, so the way of dividing matters: 3 / 5 gives 0.6, while 3 times a
  // double 0.2 gives 0.6000000000000001.
  EXPECT_TRUE(SameVector(v, {0.6, 0, 0.8}));
  EXPECT_EQ(Length(v), 1);

  Vector w{0, -2, 0};
  EXPECT_TRUE(Normalise(w));
  EXPECT_TRUE(SameVector(w, {0, -1, 0}));
}

TEST(VectorTest, NormaliseOfTinyAndHugeVectors) {
  Vector tiny{1e-200, 0, 0};
  EXPECT_TRUE(Normalise(tiny));
  EXPECT_TRUE(SameVector(tiny, {1, 0, 0}));

  Vector huge{1e300, 1e300, 0};
  EXPECT_TRUE(Normalise(huge));
  EXPECT_DOUBLE_EQ(huge.x, std::sqrt(0.5));
  EXPECT_DOUBLE_EQ(huge.y, std::sqrt(0.5));
}

TEST(VectorTest, NormaliseOfZeroVectorIsRefusedAndLeavesIt) {
  Vector zero{0, 0, 0};
  EXPECT_FALSE(Normalise(zero));
  EXPECT_TRUE(SameVector(zero, {0, 0, 0}));
  // SameVector cannot tell -0 from 0, so the signs are checked apart.
  EXPECT_FALSE(std::signbit(zero.x) || std::signbit(zero.y) || std::signbit(zero.z));

  Vector negative_zero{-0.0, 0, -0.0};
  EXPECT_FALSE(Normalise(negative_zero));
  EXPECT_TRUE(std::signbit(negative_zero.x));
}

TEST(VectorTest, ScaleAndNegateInPlace) {
  Vector v{1, -2, 3};
  Scale(2.5, v);
  EXPECT_TRUE(SameVector(v, {2.5, -5, 7.5}));
  // The y component may become -0 here, which SameVector accepts as 0.
  Scale(0, v);
  EXPECT_TRUE(SameVector(v, {0, 0, 0}));

  Vector w{1, -2, 0.25};
  Negate(w);
  EXPECT_TRUE(SameVector(w, {-1, 2, -0.25}));
  Negate(w);
  EXPECT_TRUE(SameVector(w, {1, -2, 0.25}));
}

TEST(VectorTest, PointAt) {
  const Ray ray{{1, 2, 3}, {0, 0.6, 0.8}};
  EXPECT_TRUE(SameVector(PointAt(ray, 0), ray.Origin));
  // The direction has unit length, so the parameter is a distance; adding and subtracting the
  // origin may round, hence the tolerant comparison.
  EXPECT_DOUBLE_EQ(Length(Sub(PointAt(ray, 1), ray.Origin)), 1);
  EXPECT_TRUE(SameVector(PointAt({{1, 2, 3}, {0, 1, 0}}, 2.5), {1, 4.5, 3}));
  EXPECT_TRUE(SameVector(PointAt({{1, 2, 3}, {-1, 0, 0}}, -2), {3, 2, 3}));
}

// The results are those of a > b ? a : b, where a tie or a NaN makes the comparison false and
// yields b. std::max returns its first argument in those cases and would fail here.
TEST(VectorTest, MaxTakesSecondInputOnTiesAndNaN) {
  EXPECT_EQ(Max(3, 2), 3);
  EXPECT_EQ(Max(2, 3), 3);
  EXPECT_EQ(Max(2, 2), 2);
  // Ties told apart by the sign of zero.
  EXPECT_TRUE(std::signbit(Max(0.0, -0.0)));
  EXPECT_FALSE(std::signbit(Max(-0.0, 0.0)));
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(Max(nan, 1), 1);
  EXPECT_TRUE(std::isnan(Max(1, nan)));
}

}  // namespace
}  // namespace lumivex
