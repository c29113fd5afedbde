// Lumivex: the double test that a sphere is certainly hit twice beyond a
// distance never says so where the exact test would not.
#include "index/sphere_certain_hit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "geometry/sphere.h"
#include "geometry_fixture.h"

namespace lumivex {
namespace {

using testing::IntersectOnce;
using testing::TraceBench;

constexpr double Infinity = std::numeric_limits<double>::infinity();

bool Certain(const Sphere& s, const Ray& ray, double beyond) {
  const double d[3] = {ray.Direction.x, ray.Direction.y, ray.Direction.z};
  return CertainlyHitsBeyond(s.Centre.x - ray.Origin.x, s.Centre.y - ray.Origin.y, s.Centre.z - ray.Origin.z, d,
                             s.Radius, beyond);
}

// What the exact test says: two roots, the nearer strictly beyond `beyond`.
bool ExactlyBeyond(Sphere& s, const Ray& ray, double beyond) {
  TraceBench bench;
  const std::vector<double> ts = IntersectOnce(s, ray, bench.Context);
  return ts.size() == 2 && ts[0] > beyond;
}

struct CertainCase {
  const char* Name;
  Vector Centre;
  double Radius;
  Vector Direction;  // from the origin; made unit length
  double Beyond;
  bool Certain;
};

void PrintTo(const CertainCase& c, std::ostream* out) { *out << c.Name; }

class CertainHitTableTest : public ::testing::TestWithParam<CertainCase> {};

// The answer where it is plain, and the exact test agreeing with it.
TEST_P(CertainHitTableTest, DecidesThePlainCases) {
  const CertainCase& c = GetParam();
  Sphere sphere(c.Centre, c.Radius);
  const Ray ray{{0, 0, 0}, testing::Unit(c.Direction)};
  EXPECT_EQ(Certain(sphere, ray, c.Beyond), c.Certain);
  EXPECT_EQ(ExactlyBeyond(sphere, ray, c.Beyond), c.Certain);
}

INSTANTIATE_TEST_SUITE_P(Cases, CertainHitTableTest,
                         ::testing::Values(
                             // Near root at 9, far root at 11.
                             CertainCase{"WhollyBeyond", {0, 0, 10}, 1, {0, 0, 1}, 5, true},
                             CertainCase{"NegativeRadius", {0, 0, 10}, -1, {0, 0, 1}, 5, true},
                             CertainCase{"JustBeyond", {0, 0, 10}, 1, {0, 0, 1}, 9 * (1 - 1e-9), true},
                             CertainCase{"NearRootBeforeIt", {0, 0, 10}, 1, {0, 0, 1}, 9.5, false},
                             CertainCase{"NearRootOnIt", {0, 0, 10}, 1, {0, 0, 1}, 9, false},
                             CertainCase{"NothingFoundYet", {0, 0, 10}, 1, {0, 0, 1}, Infinity, false},
                             CertainCase{"Behind", {0, 0, -10}, 1, {0, 0, 1}, 1e-7, false},
                             CertainCase{"StartInside", {0, 0, 0.5}, 1, {0, 0, 1}, 1e-7, false},
                             CertainCase{"Missed", {0, 2, 10}, 1, {0, 0, 1}, 1, false},
                             // Grazing: the line passes the centre at the radius, give or take rounding.
                             CertainCase{"Touching", {0, 1, 10}, 1, {0, 0, 1}, 1, false},
                             CertainCase{"AtAnAngle", {3, -4, 12}, 0.5, {3, -4, 12}, 1, true},
                             CertainCase{"FarOff", {1e6, 2e6, 3e6}, 10, {1, 2, 3}, 1e6, true}));

// Against the exact test where the two disagree if any bound falls short:
// `beyond` at the exact near root and from a few units in the last place
// above it to many below, on rays near and far from the origin, spheres from 1e-3 to 1e6 across,
// grazing and central. Every "certain" must be the exact test's answer, and
// the clear cases must be decided (else the test would be worth nothing).
TEST(CertainHitTest, NeverClaimsWhatTheExactTestDenies) {
  std::mt19937_64 random(25);
  std::uniform_real_distribution<double> unit(-1, 1);
  int certain = 0, clear = 0;
  for (int n = 0; n < 60000; ++n) {
    const double scale = std::pow(10.0, static_cast<int>(random() % 10) - 3);
    const double offset = std::pow(10.0, static_cast<int>(random() % 9)) * unit(random);
    const Vector origin{offset + scale * unit(random), -offset / 3, offset / 7};
    const Vector direction = testing::Unit({unit(random), unit(random), unit(random)});
    const double radius = scale * (0.01 + std::fabs(unit(random)));
    // The centre ahead, off the line by up to the radius (grazing at the rim
    // for some).
    const double along = scale * (2 + 50 * std::fabs(unit(random)));
    const double off = radius * (n % 4 == 0 ? 1 - 1e-12 * std::fabs(unit(random)) : std::fabs(unit(random)));
    const Vector side = testing::Unit(Cross(direction, {unit(random), unit(random), unit(random)}));
    Sphere sphere(AddScaled(off, side, AddScaled(along, direction, origin)), n % 7 == 0 ? -radius : radius);
    const Ray ray{origin, direction};
    TraceBench bench;
    const std::vector<double> ts = IntersectOnce(sphere, ray, bench.Context);
    if (ts.size() != 2) {
      EXPECT_FALSE(Certain(sphere, ray, 1e-7)) << "n = " << n << ": no two roots";
      continue;
    }
    // From 2^14 units in the last place below the near root, where the
    // test begins to decide, to 16 above it.
    const double ulp = std::nextafter(ts[0], Infinity) - ts[0];
    for (double steps = -16384; steps <= 16; steps = steps < -1 ? steps / 2 : steps == -1 ? 0 : steps + 1) {
      const double beyond = ts[0] + steps * ulp;
      if (!(beyond >= 1e-7)) continue;
      const bool claimed = Certain(sphere, ray, beyond);
      certain += claimed ? 1 : 0;
      if (claimed) {
        EXPECT_GT(ts[0], beyond) << "n = " << n << ", beyond " << beyond;
      }
    }
    // Well clear of the near root, and of the rim, the test decides.
    if (off < 0.9 * radius && ts[0] > 1e-3 * scale) {
      ++clear;
      EXPECT_TRUE(Certain(sphere, ray, ts[0] * (1 - 1e-6))) << "n = " << n;
    }
  }
  EXPECT_GT(clear, 20000);
  EXPECT_GT(certain, 0);
}

}  // namespace
}  // namespace lumivex
