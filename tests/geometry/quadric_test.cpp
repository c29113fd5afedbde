// Lumivex: the quadric's roots (general and linear case), push order,
// counters and gradient normals.
#include "geometry/quadric.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <thread>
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

/// The ten numbers A to J in statement order.
using Coefficients = std::array<double, 10>;

Quadric Make(const Coefficients& k) { return Quadric(k[0], k[1], k[2], k[3], k[4], k[5], k[6], k[7], k[8], k[9]); }

constexpr Coefficients UnitSphere{{1, 0, 0, 0, 1, 0, 0, 1, 0, -1}};
constexpr Coefficients InsideOut{{-1, 0, 0, 0, -1, 0, 0, -1, 0, 1}};     // -Q of the unit sphere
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
  EXPECT_TRUE(SameCounters(bench.Stats, {.QuadricIntersects = 1, .QuadricHits = c.Expected.empty() ? 0.0 : 1.0}));
}

INSTANTIATE_TEST_SUITE_P(Rays, QuadricIntersectTest,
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
                         testing::CaseName);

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
    ::testing::Values(NormalCase{"SpherePole", UnitSphere, {0, 0, -1}, {0, 0, -1}},
                      // -Q points the other way: towards increasing Q, that is inwards.
                      NormalCase{"InsideOutPole", InsideOut, {0, 0, -1}, {0, 0, 1}},
                      NormalCase{"MovedSphere", SphereAt123, {1, 2, 4}, {0, 0, 1}},
                      NormalCase{"ParaboloidVertex", Paraboloid, {0, 0, 0}, {0, 0, -1}},
                      NormalCase{"Plane", PlaneY, {3, -1, 7}, {0, 1, 0}},
                      // Half the gradient is (y + z, x + z, x + y) = (3, 4, 0) at (0.5, -0.5, 3.5).
                      NormalCase{"CrossTerms", CrossTerms, {0.5, -0.5, 3.5}, {0.6, 0.8, 0}}),
    testing::CaseName);

TEST(QuadricTest, NormalWhereTheGradientVanishesHasNoDirection) {
  const Quadric cone = Make(Cone);
  Vector normal{9, 9, 9};
  EXPECT_FALSE(cone.Normal({0, 0, 0}, normal));
}

// The roots as the whole formula gives them, every term evaluated afresh
// from the origin: the quadric keeps the origin's terms between rays, and
// must give exactly these, bit for bit.
std::vector<double> PlainRootsOf(double a, double b, double c);

std::vector<double> PlainRoots(const Coefficients& k, const Ray& ray) {
  const Real A = k[0], B = k[1], C = k[2], D = k[3], E = k[4], F = k[5], G = k[6], H = k[7], I = k[8], J = k[9];
  const auto twice = [](Real v) { return static_cast<double>(2 * v); };
  const Real TwoB = twice(B), TwoC = twice(C), TwoD = twice(D), TwoF = twice(F), TwoG = twice(G), TwoI = twice(I);
  const Vector& O = ray.Origin;
  const Vector& V = ray.Direction;
  const double a = static_cast<double>(((A * V.x + TwoB * V.y + TwoC * V.z) * V.x + (E * V.y + TwoF * V.z) * V.y) +
                                       (Real(V.z) * V.z) * H);
  const double b =
      static_cast<double>(((A * O.x + B * O.y + C * O.z + D) * V.x + (B * O.x + E * O.y + F * O.z + G) * V.y) +
                          (C * O.x + F * O.y + H * O.z + I) * V.z);
  const double c =
      static_cast<double>((((A * O.x + TwoB * O.y + TwoC * O.z + TwoD) * O.x + (E * O.y + TwoF * O.z + TwoG) * O.y) +
                           (H * O.z + TwoI) * O.z) +
                          J);
  return PlainRootsOf(a, b, c);
}

std::vector<double> PlainRootsOf(double a, double b, double c) {
  std::vector<double> roots;  // pushed far first, so read back near first
  if (a == 0) {
    if (b == 0) return roots;
    const double t = static_cast<double>(-(c / (2 * Real(b))));
    if (t > HitEpsilon) roots.push_back(t);
    return roots;
  }
  const double p = static_cast<double>(-(b / Real(a)));
  const double q = static_cast<double>(c / Real(a));
  const double disc = static_cast<double>(Real(p) * p - q);
  if (disc < 0 || std::isnan(disc)) return roots;
  const double s = static_cast<double>(real::sqrt(Real(disc)));
  const double t1 = static_cast<double>(Real(p) + s);
  const double t2 = static_cast<double>(Real(p) - s);
  if (t2 > HitEpsilon) roots.push_back(t2);
  if (t1 > HitEpsilon) roots.push_back(t1);
  return roots;
}

// Random quadrics met by rays from a few origins in turn (the eye, hit
// points, origins that differ only in the sign of a zero), more quadrics
// than the kept terms have room for, and quadrics made again where a deleted
// one lay.
class QuadricOriginTermsTest : public ::testing::Test {
 protected:
  std::mt19937_64 random{7};

  double Coefficient() {
    switch (random() % 4) {
      case 0:
        return 0;
      case 1:
        return static_cast<double>(static_cast<int>(random() % 7) - 3);
      default:
        return std::uniform_real_distribution<double>(-2, 2)(random);
    }
  }
  Coefficients RandomCoefficients() {
    Coefficients k;
    for (double& v : k) v = Coefficient();
    return k;
  }
  Vector RandomVector(double scale) {
    std::uniform_real_distribution<double> d(-scale, scale);
    return {d(random), d(random), d(random)};
  }
  Vector RandomDirection() {
    Vector v = RandomVector(1);
    if (random() % 8 == 0) v = {0, 0, random() % 2 ? 1.0 : -1.0};  // along an axis: a == 0 for many
    Normalise(v);
    return v;
  }

  // Every ray from one of `origins` against every quadric, `rounds` times.
  void Compare(std::vector<std::unique_ptr<Quadric>>& quadrics, const std::vector<Coefficients>& ks,
               const std::vector<Vector>& origins, int rounds) {
    TraceBench bench;
    double tests = 0;
    for (int round = 0; round < rounds; ++round) {
      const Ray ray{origins[random() % origins.size()], RandomDirection()};
      for (size_t i = 0; i < quadrics.size(); ++i) {
        const std::vector<double> expected = PlainRoots(ks[i], ray);
        ASSERT_EQ(testing::IntersectOnce(*quadrics[i], ray, bench.Context), expected) << "round " << round;
        tests += 1;
      }
    }
    EXPECT_EQ(bench.Stats.QuadricIntersects, tests);
  }
};

TEST_F(QuadricOriginTermsTest, SameRootsAsTheWholeFormula) {
  std::vector<Coefficients> ks;
  std::vector<std::unique_ptr<Quadric>> quadrics;
  for (int i = 0; i < 150; ++i) {
    ks.push_back(RandomCoefficients());
    quadrics.push_back(std::make_unique<Quadric>(Make(ks.back())));
  }
  std::vector<Vector> origins = {{0, 0, 0}, {-0.0, 0, -0.0}, {0, 2, -5}};
  for (int i = 0; i < 5; ++i) origins.push_back(RandomVector(3));
  Compare(quadrics, ks, origins, 400);
}

TEST_F(QuadricOriginTermsTest, AQuadricMadeWhereADeletedOneLay) {
  const std::vector<Vector> origins = {{0, 0, -4}};
  for (int i = 0; i < 50; ++i) {
    std::vector<Coefficients> ks = {RandomCoefficients()};
    std::vector<std::unique_ptr<Quadric>> quadrics;
    quadrics.push_back(std::make_unique<Quadric>(Make(ks[0])));  // the heap often gives the same place
    Compare(quadrics, ks, origins, 3);
  }
}

TEST_F(QuadricOriginTermsTest, ThreadsKeepTheirOwnTerms) {
  const Coefficients k = RandomCoefficients();
  Quadric quadric = Make(k);
  auto work = [&](Vector origin, std::uint64_t seed) {
    std::mt19937_64 own(seed);
    TraceBench bench;
    for (int i = 0; i < 2000; ++i) {
      Vector v{std::uniform_real_distribution<double>(-1, 1)(own), 1, 0.5};
      Normalise(v);
      const Ray ray{origin, v};
      ASSERT_EQ(testing::IntersectOnce(quadric, ray, bench.Context), PlainRoots(k, ray));
    }
  };
  std::thread one(work, Vector{0, 0, -3}, 1), two(work, Vector{0.25, -1, 0}, 2);
  one.join();
  two.join();
}

// The filter that spares most quadric tests their divisions must never
// claim "no root" where the plain formula finds one: a t^2 + 2 b t + c at
// and around its two thresholds (c a against b^2, and against b^2 2^-46),
// every sign, magnitudes out to where it gives up.
TEST(QuadricFilterTest, NeverHidesARoot) {
  std::mt19937_64 random(11);
  std::uniform_real_distribution<double> unit(0.5, 1);
  const double scales[] = {1, 1e-3, 1e3, 0x1p-390, 0x1p390, 0x1p-420, 0x1p420};
  const double ratios[] = {1,       1 + 0x1p-40, 1 + 0x1p-39, 1 - 0x1p-52, 1 + 0x1p-52, 0x1p-46, 0x1p-45,
                           0x1p-47, 0x1p-50,     0x1p-55,     2,           0.5,         1e-20,   0};
  int certified = 0, total = 0;
  for (int i = 0; i < 100000; ++i) {
    const double a = unit(random) * scales[random() % std::size(scales)] * (random() % 2 ? 1 : -1);
    const double b =
        random() % 16 == 0 ? 0.0 : unit(random) * scales[random() % std::size(scales)] * (random() % 2 ? 1 : -1);
    const double ratio = ratios[random() % std::size(ratios)];
    // c with c a = b^2 ratio, then nudged by a few units in the last place.
    double c = static_cast<double>(Real(b) * b * ratio / a);
    for (int nudge = static_cast<int>(random() % 9) - 4; nudge != 0; nudge += nudge > 0 ? -1 : 1)
      c = std::nextafter(c, nudge > 0 ? 1e308 : -1e308);
    if (random() % 3 == 0) c = -c;
    ++total;
    if (!CertainlyNoRoot(a, b, c)) continue;
    ++certified;
    ASSERT_EQ(PlainRootsOf(a, b, c), std::vector<double>{}) << a << " " << b << " " << c;
  }
  EXPECT_GT(certified, total / 20);  // the filter does decide, not only pass everything on
}

TEST(QuadricFilterTest, PassesOnWhatItCannotBound) {
  const double inf = std::numeric_limits<double>::infinity(), nan = std::nan("");
  const double denormal = std::numeric_limits<double>::denorm_min();
  const double cases[][3] = {{1, 0, inf},      {nan, 1, 1},      {1, nan, 1},     {1, 1, nan}, {denormal, 0, 1},
                             {1, denormal, 1}, {1, 0, denormal}, {0x1p401, 0, 1}, {0, 0, 1},   {0, 1, 1}};
  for (const auto& k : cases) EXPECT_FALSE(CertainlyNoRoot(k[0], k[1], k[2])) << k[0] << " " << k[1] << " " << k[2];
  EXPECT_TRUE(CertainlyNoRoot(1, 0, 1));    // t^2 + 1
  EXPECT_TRUE(CertainlyNoRoot(1, 3, 2));    // roots -3 +- sqrt 7, both behind
  EXPECT_FALSE(CertainlyNoRoot(1, -3, 2));  // roots ahead
}

}  // namespace
}  // namespace lumivex
