// Lumivex: the sphere's roots, push order, counters and normals.
#include "geometry/sphere.h"

#include <gtest/gtest.h>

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

struct SphereCase {
  const char* Name;
  Vector Centre;
  double Radius;
  Ray Probe;
  std::vector<double> Expected;  ///< T values from Head down: the nearest first
};

void PrintTo(const SphereCase& c, std::ostream* out) { *out << c.Name; }

class SphereIntersectTest : public ::testing::TestWithParam<SphereCase> {};

TEST_P(SphereIntersectTest, PushesRootsBeyondEpsilonFarFirst) {
  const SphereCase& c = GetParam();
  TraceBench bench;
  Sphere sphere(c.Centre, c.Radius);
  EXPECT_EQ(testing::IntersectOnce(sphere, c.Probe, bench.Context), c.Expected);
  EXPECT_TRUE(SameCounters(bench.Stats, {.SphereIntersects = 1, .SphereHits = c.Expected.empty() ? 0.0 : 1.0}));
}

// The unit sphere at the origin unless the case says otherwise; every ray
// runs along +z except the chord case.
INSTANTIATE_TEST_SUITE_P(
    Rays, SphereIntersectTest,
    ::testing::Values(SphereCase{"Ahead", {0, 0, 0}, 1, {{0, 0, -5}, {0, 0, 1}}, {4, 6}},
                      SphereCase{"FromCentre", {0, 0, 0}, 1, {{0, 0, 0}, {0, 0, 1}}, {1}},
                      SphereCase{"OnSurfaceHeadingIn", {0, 0, 0}, 1, {{0, 0, -1}, {0, 0, 1}}, {2}},
                      SphereCase{"OnSurfaceHeadingOut", {0, 0, 0}, 1, {{0, 0, 1}, {0, 0, 1}}, {}},
                      SphereCase{"Behind", {0, 0, 0}, 1, {{0, 0, 5}, {0, 0, 1}}, {}},
                      SphereCase{"TouchingMisses", {0, 0, 0}, 1, {{1, 0, -5}, {0, 0, 1}}, {}},
                      SphereCase{"ClearMiss", {0, 0, 0}, 1, {{0, 2, -5}, {0, 0, 1}}, {}},
                      SphereCase{"RadiusTwo", {0, 0, 0}, 2, {{0, 0, -5}, {0, 0, 1}}, {3, 7}},
                      SphereCase{"RadiusMinusTwoLikeTwo", {0, 0, 0}, -2, {{0, 0, -5}, {0, 0, 1}}, {3, 7}},
                      // L = (10, -3, 0), LL = 109, tca = 10, disc = 25 - 109 + 100 = 16.
                      SphereCase{"OffCentreChord", {0, 0, 0}, 5, {{-10, 3, 0}, {1, 0, 0}}, {6, 14}},
                      SphereCase{"MovedCentre", {1, 2, 3}, 1, {{1, 2, -5}, {0, 0, 1}}, {7, 9}}),
    testing::CaseName);

TEST(SphereTest, RadiusSquaredIsKeptFromCreation) {
  const Sphere sphere({0, 0, 0}, -2);
  EXPECT_EQ(sphere.Radius, -2);
  EXPECT_EQ(sphere.RadiusSquared, 4);
}

struct NormalCase {
  const char* Name;
  Vector Centre;
  double Radius;
  Vector Point;
  Vector Expected;
};

void PrintTo(const NormalCase& c, std::ostream* out) { *out << c.Name; }

class SphereNormalTest : public ::testing::TestWithParam<NormalCase> {};

TEST_P(SphereNormalTest, PointsAwayFromTheCentre) {
  const NormalCase& c = GetParam();
  const Sphere sphere(c.Centre, c.Radius);
  Vector normal{9, 9, 9};
  ASSERT_TRUE(sphere.Normal(c.Point, normal));
  EXPECT_TRUE(SameVector(normal, c.Expected));
}

INSTANTIATE_TEST_SUITE_P(Points, SphereNormalTest,
                         ::testing::Values(NormalCase{"NearPole", {0, 0, 0}, 1, {0, 0, -1}, {0, 0, -1}},
                                           NormalCase{"MovedCentre", {0, 1, 0}, 1, {0, 2, 0}, {0, 1, 0}},
                                           NormalCase{"ThreeFourFive", {1, 2, 3}, 5, {4, 6, 3}, {0.6, 0.8, 0}},
                                           NormalCase{"NegativeRadius", {0, 0, 0}, -2, {0, -2, 0}, {0, -1, 0}}),
                         testing::CaseName);

// A sphere of radius 0 far from the origin, aimed at along (1, 1, 1): rounding
// leaves disc slightly positive, so both roots are hits, and both hit points
// round onto the centre itself, where the normal has no direction.
TEST(SphereTest, RadiusZeroHitAtItsCentreHasNoNormal) {
  const double c = 1073741824;  // 2^30: a step of 2^-23 there swallows the half-chord
  TraceBench bench;
  Sphere sphere({c, c, c}, 0);
  const Ray ray{{c - 1, c - 1, c - 1}, testing::Unit({1, 1, 1})};
  HitList hits;
  HitList* handle = &hits;

  ASSERT_EQ(sphere.Intersect(ray, handle, bench.Context), 2u);

  for (const Hit* h = hits.Head; h != nullptr; h = h->Next) {
    const Vector point = PointAt(ray, h->T);
    ASSERT_TRUE(SameVector(point, sphere.Centre)) << "hit at T = " << h->T;
    Vector normal{9, 9, 9};
    EXPECT_FALSE(sphere.Normal(point, normal));
  }
}

}  // namespace
}  // namespace lumivex
