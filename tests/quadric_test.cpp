// Lumivex: the quadric's roots (general and linear case), push order,
// counters and gradient normals.
#include "geometry/quadric.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "geometry_fixture.h"

namespace lumivex {
namespace {

using testing::ExpectHitsOn;
using testing::HitsAbove;
using testing::SameCounters;
using testing::SameVector;
using testing::TraceBench;

/// The ten numbers A to J in statement order.
using Coefficients = std::array<double, 10>;

Quadric Make(const Coefficients& k) {
  return Quadric(k[0], k[1], k[2], k[3], k[4], k[5], k[6], k[7], k[8], k[9]);
}

constexpr Coefficients UnitSphere{{1, 0, 0, 0, 1, 0, 0, 1, 0, -1}};
constexpr Coefficients InsideOut{{-1, 0, 0, 0, -1, 0, 0, -1, 0, 1}};  // -Q of the unit sphere
constexpr Coefficients SphereAt123{{1, 0, 0, -1, 1, 0, -2, 1, -3, 13}};  // centre (1, 2, 3), radius 1
constexpr Coefficients Paraboloid{{1, 0, 0, 0, 1, 0, 0, 0, -0.5, 0}};    // z = x^2 + y^2
constexpr Coefficients PlaneY{{0, 0, 0, 0, 0, 0, 0.5, 0, 0, 1}};         // y = -1
constexpr Coefficients CylinderZ{{1, 0, 0, 0, 1, 0, 0, 0, 0, -1}};       // x^2 + y^2 = 1
constexpr Coefficients Saddle{{0, 0.5, 0, 0, 0, 0, 0, 0, -0.5, 0}};      // z = x y
constexpr Coefficients CrossTerms{{0, 1, 1, 0, 0, 1, 0, 0, 0, -6}};      // 2xy + 2xz + 2yz = 6
constexpr Coefficients Cone{{1, 0, 0, 0, 1, 0, 0, -1, 0, 0}};            // x^2 + y^2 = z^2

struct QuadricCase {
  const char* Name;
  Coefficients K;
  Ray Probe;
  std::vector<double> Expected;  ///< T values from Head down: the nearest first
};

void PrintTo(const QuadricCase& c, std::ostream* out) { *out << c.Name; }

class QuadricIntersectTest : public ::testing::TestWithParam<QuadricCase> {};

TEST_P(QuadricIntersectTest, PushesRootsBeyondEpsilonFarFirst) {
  const QuadricCase& c = GetParam();
  TraceBench bench;
  Quadric quadric = Make(c.K);
  EXPECT_EQ(testing::IntersectOnce(quadric, c.Probe, bench.Context), c.Expected);
  EXPECT_TRUE(SameCounters(bench.Stats, {.QuadricIntersects = 1,
                                         .QuadricHits = c.Expected.empty() ? 0.0 : 1.0}));
}

INSTANTIATE_TEST_SUITE_P(
    Rays, QuadricIntersectTest,
    ::testing::Values(
        // a = 1, b = -5, c = 24: p = 5, q = 24, disc = 1.
        QuadricCase{"SphereAhead", UnitSphere, {{0, 0, -5}, {0, 0, 1}}, {4, 6}},
        // c = 25, disc = 0: a touching ray gives two equal hits (the sphere misses).
        QuadricCase{"SphereTouching", UnitSphere, {{1, 0, -5}, {0, 0, 1}}, {5, 5}},
        QuadricCase{"SphereMissed", UnitSphere, {{0, 2, -5}, {0, 0, 1}}, {}},
        QuadricCase{"FromInside", UnitSphere, {{0, 0, 0}, {0, 0, 1}}, {1}},
        QuadricCase{"StartingOnIt", UnitSphere, {{0, 0, -1}, {0, 0, 1}}, {2}},
        QuadricCase{"Behind", UnitSphere, {{0, 0, 5}, {0, 0, 1}}, {}},
        // a = -1: p = -(b / a) = 5 still, and the far root is still pushed first.
        QuadricCase{"NegativeLeadingTerm", InsideOut, {{0, 0, -5}, {0, 0, 1}}, {4, 6}},
        QuadricCase{"LinearTermsMoveIt", SphereAt123, {{1, 2, -2}, {0, 0, 1}}, {4, 6}},
        // a = 6, b = -12, c = 18: p = 2, q = 3; the hits are (-1, -1, -1) and (1, 1, 1).
        QuadricCase{"CrossTermsDiagonal", CrossTerms, {{-2, -2, -2}, {1, 1, 1}}, {1, 3}},
        // a = 0: b = -0.5, c = 1, t = -(c / 2b) = 1, the vertex.
        QuadricCase{"ParaboloidLinear", Paraboloid, {{0, 0, -1}, {0, 0, 1}}, {1}},
        // a = 0, b = -0.5, c = Q(1, 2, -3) = 2 + 3: t = 5 meets z = xy = 2.
        QuadricCase{"SaddleLinear", Saddle, {{1, 2, -3}, {0, 0, 1}}, {5}},
        QuadricCase{"PlaneLinear", PlaneY, {{0, 0, 0}, {0, -1, 0}}, {1}},
        QuadricCase{"PlaneLinearBehind", PlaneY, {{0, 0, 0}, {0, 1, 0}}, {}},
        // a = 0 and b = 0: the ray runs along the surface's direction, no root.
        QuadricCase{"PlaneParallel", PlaneY, {{0, 0, 0}, {1, 0, 0}}, {}},
        QuadricCase{"AlongCylinderAxis", CylinderZ, {{0, 0, 0}, {0, 0, 1}}, {}},
        QuadricCase{"ParallelOutsideCylinder", CylinderZ, {{2, 0, 0}, {0, 0, 1}}, {}},
        QuadricCase{"AcrossCylinder", CylinderZ, {{-5, 0, 0}, {1, 0, 0}}, {4, 6}}),
    testing::CaseName<QuadricCase>);

TEST(QuadricTest, CreationDoublesTheMixedAndLinearTerms) {
  const Quadric q(1, 2, 3, 4, 5, 6, 7, 8, 9, 10);
  EXPECT_EQ(q.A, 1);
  EXPECT_EQ(q.E, 5);
  EXPECT_EQ(q.H, 8);
  EXPECT_EQ(q.J, 10);
  EXPECT_EQ(q.TwoB, 4);
  EXPECT_EQ(q.TwoC, 6);
  EXPECT_EQ(q.TwoD, 8);
  EXPECT_EQ(q.TwoF, 12);
  EXPECT_EQ(q.TwoG, 14);
  EXPECT_EQ(q.TwoI, 18);
}

struct NormalCase {
  const char* Name;
  Coefficients K;
  Vector Point;
  Vector Expected;
};

void PrintTo(const NormalCase& c, std::ostream* out) { *out << c.Name; }

class QuadricNormalTest : public ::testing::TestWithParam<NormalCase> {};

TEST_P(QuadricNormalTest, FollowsTheGradient) {
  const NormalCase& c = GetParam();
  const Quadric quadric = Make(c.K);
  Vector normal{9, 9, 9};
  ASSERT_TRUE(quadric.Normal(c.Point, normal));
  EXPECT_TRUE(SameVector(normal, c.Expected));
}

INSTANTIATE_TEST_SUITE_P(
    Points, QuadricNormalTest,
    ::testing::Values(
        NormalCase{"SpherePole", UnitSphere, {0, 0, -1}, {0, 0, -1}},
        // -Q points the other way: towards increasing Q, that is inwards.
        NormalCase{"InsideOutPole", InsideOut, {0, 0, -1}, {0, 0, 1}},
        NormalCase{"MovedSphere", SphereAt123, {1, 2, 4}, {0, 0, 1}},
        NormalCase{"ParaboloidVertex", Paraboloid, {0, 0, 0}, {0, 0, -1}},
        NormalCase{"Plane", PlaneY, {3, -1, 7}, {0, 1, 0}},
        // Half the gradient is (y + z, x + z, x + y) = (3, 4, 0) at (0.5, -0.5, 3.5).
        NormalCase{"CrossTerms", CrossTerms, {0.5, -0.5, 3.5}, {0.6, 0.8, 0}}),
    testing::CaseName<NormalCase>);

TEST(QuadricTest, NormalWhereTheGradientVanishesHasNoDirection) {
  const Quadric cone = Make(Cone);
  Vector normal{9, 9, 9};
  EXPECT_FALSE(cone.Normal({0, 0, 0}, normal));
}

}  // namespace
}  // namespace lumivex
