// Lumivex: the plane's one root from either side, its counters and its normal.
#include "geometry/plane.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "geometry_fixture.h"
#include "shared_cases.h"

namespace lumivex {
namespace {

using testing::ExpectHitsOn;
using testing::HitsAbove;
using testing::SameCounters;
using testing::SameVector;
using testing::TraceBench;

struct PlaneCase {
  const char* Name;
  Vector Normal;
  double Distance;
  Ray Probe;
  std::vector<double> Expected;  ///< empty or the one T
};

constexpr double Infinity = std::numeric_limits<double>::infinity();

void PrintTo(const PlaneCase& c, std::ostream* out) { *out << c.Name; }

class PlaneIntersectTest : public ::testing::TestWithParam<PlaneCase> {};

TEST_P(PlaneIntersectTest, PushesTheRootBeyondEpsilon) {
  const PlaneCase& c = GetParam();
  TraceBench bench;
  Plane plane(c.Normal, c.Distance);
  EXPECT_EQ(testing::IntersectOnce(plane, c.Probe, bench.Context), c.Expected);
  EXPECT_TRUE(SameCounters(bench.Stats, {.PlaneIntersects = 1, .PlaneHits = c.Expected.empty() ? 0.0 : 1.0}));
}

// Normal (0, 1, 0) and distance 1 is the plane y = -1.
INSTANTIATE_TEST_SUITE_P(
    Rays, PlaneIntersectTest,
    ::testing::Values(PlaneCase{"FromAbove", {0, 1, 0}, 1, {{0, 0, 0}, {0, -1, 0}}, {1}},
                      PlaneCase{"AwayFromIt", {0, 1, 0}, 1, {{0, 0, 0}, {0, 1, 0}}, {}},
                      PlaneCase{"Parallel", {0, 1, 0}, 1, {{0, 0, 0}, {1, 0, 0}}, {}},
                      PlaneCase{"LyingInIt", {0, 1, 0}, 1, {{0, -1, 0}, {1, 0, 0}}, {}},
                      PlaneCase{"StartingOnIt", {0, 1, 0}, 1, {{0, -1, 0}, {0, -1, 0}}, {}},
                      // The plane z = 0 seen from just above it: a root must exceed 1e-7.
                      PlaneCase{"RootAtEpsilon", {0, 0, 1}, 0, {{0, 0, 1e-7}, {0, 0, -1}}, {}},
                      PlaneCase{"RootJustPastEpsilon", {0, 0, 1}, 0, {{0, 0, 2e-7}, {0, 0, -1}}, {2e-7}},
                      PlaneCase{"FromBelow", {0, 1, 0}, 1, {{0, -3, 0}, {0, 1, 0}}, {2}},
                      // denom = -0.8, t = 1 / 0.8.
                      PlaneCase{"Oblique", {0, 1, 0}, 1, {{0, 0, 0}, {0.6, -0.8, 0}}, {1.25}},
                      // The distance is not divided by the normal's length: y = -4, not y = -2.
                      PlaneCase{"LongNormalKeepsDistance", {0, 2, 0}, 4, {{0, 0, 0}, {0, -1, 0}}, {4}},
                      // Unit normal (0.6, 0, 0.8): 0.6 x + 0.8 z = 10 meets the z axis at 12.5.
                      PlaneCase{"TiltedNormal", {3, 0, 4}, -10, {{0, 0, 0}, {0, 0, 1}}, {12.5}},
                      // 0 times an infinite coordinate is NaN: the dot product, hence the
                      // root, is NaN, and no hit, even where the other coordinates meet.
                      PlaneCase{"InfiniteOriginOffTheNormal", {0, 1, 0}, 1, {{Infinity, 0, 0}, {0, -1, 0}}, {}},
                      PlaneCase{"InfiniteOriginOffTheTiltedNormal", {3, 0, 4}, -10, {{0, Infinity, 0}, {0, 0, 1}}, {}}),
    testing::CaseName);

TEST(PlaneTest, CreationNormalisesTheNormalAndKeepsTheDistance) {
  const Plane plane({0, 2, 0}, 4);
  EXPECT_TRUE(SameVector(plane.UnitNormal, {0, 1, 0}));
  EXPECT_EQ(plane.Distance, 4);
  EXPECT_TRUE(plane.HasDirection);
}

TEST(PlaneTest, ZeroNormalIsReportedAsHavingNoDirection) {
  const Plane plane({0, 0, 0}, 1);
  EXPECT_FALSE(plane.HasDirection);
}

TEST(PlaneTest, NormalIsTheUnitNormalEverywhere) {
  const Plane flat({0, 1, 0}, 1);
  const Plane tilted({3, 0, 4}, -10);
  for (const Vector point : {Vector{0, -1, 0}, Vector{5, -1, -7}, Vector{1e6, 3, 2}}) {
    Vector normal{9, 9, 9};
    ASSERT_TRUE(flat.Normal(point, normal));
    EXPECT_TRUE(SameVector(normal, {0, 1, 0}));
    ASSERT_TRUE(tilted.Normal(point, normal));
    EXPECT_TRUE(SameVector(normal, {0.6, 0, 0.8}));
  }
}

}  // namespace
}  // namespace lumivex
