// Lumivex: point lights: the diffuse and specular terms, shadow tests and
// their counter, and Power.
#include "world/light.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <random>

#include "geometry/object_list.h"
#include "geometry/plane.h"
#include "geometry/sphere.h"
#include "geometry_fixture.h"
#include "numeric/host_math.h"
#include "shared_cases.h"
#include "world/scene_state.h"

namespace lumivex {
namespace {

using testing::SameCounters;
using testing::SameVector;
using testing::TraceBench;

/// The lit point of every test below.
constexpr Vector LitPoint{1, 2, 3};

/// One lit point and what lights it: a hit at P with normal N facing -z,
/// reached by a ray along +z, on a surface with Diffuse (0.5, 0.4, 0.2) and
/// SpecularPower 10. The light at P + (0, 0, -4) with colour 0.25 adds
/// f = 4 times Diffuse times Colour = (0.5, 0.4, 0.2), and a highlight of
/// Power(1, 10) = 1 since the mirror direction points straight at it.
class LightTest : public ::testing::Test {
 protected:
  static constexpr Vector P = LitPoint;
  static constexpr Vector N{0, 0, -1};
  static constexpr Vector D{0, 0, 1};
  static constexpr Vector Grey{0.25, 0.25, 0.25};

  /// P + offset.
  static Vector At(Vector offset) { return Add(P, offset); }

  void AddLight(Vector position, Vector colour = Grey) {
    lights.AddLight(std::make_unique<PointLight>(position, colour));
  }

  /// What the lights add to a black accumulator at P.
  Vector Lit(Vector normal = N, Vector direction = D) {
    Vector colour{};
    ShadingPoint point(P, normal, direction);
    lights.Illuminate(point, surface, colour, context);
    return colour;
  }

  ObjectList objects;
  TraceBench bench;
  LightingContext context{objects, bench.Context};
  LightList lights;
  Surface surface{{0.5, 0.4, 0.2}, {}, {}, 10};
};

TEST_F(LightTest, LightInFrontAddsDiffuseAndHighlight) {
  AddLight(At({0, 0, -4}));
  EXPECT_TRUE(SameVector(Lit(), {1.5, 1.4, 1.2}));
  EXPECT_TRUE(SameCounters(bench.Stats, {.ShadowTests = 1}));
}

TEST_F(LightTest, DiffuseGrowsWithTheDistanceToTheLight) {
  AddLight(At({0, 0, -8}));  // f = 8: twice the diffuse term, the same highlight
  EXPECT_TRUE(SameVector(Lit(), {2, 1.8, 1.4}));
}

TEST_F(LightTest, EmptyListLeavesTheAccumulatorAlone) {
  Vector colour{0.3, 0.2, 0.1};
  ShadingPoint point(P, N, D);
  lights.Illuminate(point, surface, colour, context);
  EXPECT_TRUE(SameVector(colour, {0.3, 0.2, 0.1}));
  EXPECT_TRUE(SameCounters(bench.Stats, {}));
}

// Neither case may ask the object list anything: the shape would count it.
TEST_F(LightTest, LightBehindOrOnThePointAddsNothingAndTestsNoShadow) {
  objects.AddShape(std::make_unique<Sphere>(Vector{0, 0, 100}, 1), nullptr);
  AddLight(At({0, 0, 4}));  // f = -4
  AddLight(P);              // L = (0, 0, 0): no direction to light from
  EXPECT_TRUE(SameVector(Lit(), {0, 0, 0}));
  EXPECT_TRUE(SameCounters(bench.Stats, {}));
}

// f = 0 is not behind: the shadow test is made, the diffuse term is 0, and a
// grazing ray's mirror direction (the ray itself) points at the light.
TEST_F(LightTest, LightInTheTangentPlaneCountsAShadowTest) {
  AddLight(At({4, 0, 0}));
  EXPECT_TRUE(SameVector(Lit(N, {1, 0, 0}), {1, 1, 1}));
  EXPECT_TRUE(SameCounters(bench.Stats, {.ShadowTests = 1}));
  // Seen head on, the mirror direction is -z, at right angles to the light: nothing at all.
  EXPECT_TRUE(SameVector(Lit(), {0, 0, 0}));
  EXPECT_TRUE(SameCounters(bench.Stats, {.ShadowTests = 2}));
}

TEST_F(LightTest, HighlightIsWhiteWhateverTheColours) {
  surface.Diffuse = {0, 1, 0};
  AddLight(At({0, 0, -4}), {1, 0, 0});
  EXPECT_TRUE(SameVector(Lit(), {1, 1, 1}));
}

TEST_F(LightTest, TwoEqualLightsAddTwiceAndTestTwice) {
  objects.AddShape(std::make_unique<Sphere>(Vector{0, 0, 100}, 1), nullptr);
  AddLight(At({0, 0, -4}));
  AddLight(At({0, 0, -4}));
  EXPECT_TRUE(SameVector(Lit(), {3, 2.8, 2.4}));
  EXPECT_TRUE(SameCounters(bench.Stats, {.ShadowTests = 2, .Intersects = 2, .SphereIntersects = 2}));
}

TEST_F(LightTest, EachLightHasItsOwnShadow) {
  objects.AddShape(std::make_unique<Sphere>(At({0, 0, -2}), 0.5), nullptr);  // on the way to the first only
  AddLight(At({0, 0, -4}));
  AddLight(At({3, 0, -4}), {0, 0, 0});  // black: adds only its highlight, 0.8^10
  const Vector c = Lit();
  EXPECT_NEAR(c.x, 0.1073741824, 1e-15);
  EXPECT_NEAR(c.y, 0.1073741824, 1e-15);
  EXPECT_NEAR(c.z, 0.1073741824, 1e-15);
  EXPECT_EQ(bench.Stats.ShadowTests, 2);
}

struct BlockerCase {
  const char* Name;
  std::function<std::unique_ptr<Shape>()> Make;  ///< a shape near the path from P to the light at P + (0, 0, -4)
  bool Blocks;
};

void PrintTo(const BlockerCase& c, std::ostream* out) { *out << c.Name; }

class LightShadowTest : public LightTest, public ::testing::WithParamInterface<BlockerCase> {};

TEST_P(LightShadowTest, OnlyAHitClearlyBeforeTheLightHidesIt) {
  objects.AddShape(GetParam().Make(), nullptr);
  AddLight(At({0, 0, -4}));
  EXPECT_TRUE(SameVector(Lit(), GetParam().Blocks ? Vector{0, 0, 0} : Vector{1.5, 1.4, 1.2}));
  EXPECT_EQ(bench.Stats.ShadowTests, 1);
  EXPECT_EQ(bench.Stats.Intersects, 1);
}

/// The plane z = LitPoint.z - t, which the shadow ray from P along -z meets at exactly t.
std::function<std::unique_ptr<Shape>()> PlaneAt(double t) {
  return [t] { return std::make_unique<Plane>(Vector{0, 0, 1}, t - 3); };
}

std::function<std::unique_ptr<Shape>()> SphereAt(Vector offset, double radius) {
  return [=] { return std::make_unique<Sphere>(Add(LitPoint, offset), radius); };
}

/// The last T that still blocks a light at distance 4 (4 - 1e-7 or just below).
double LastBlockingT() {
  const auto limit = static_cast<long double>(4 - LightEpsilon);
  const double t = static_cast<double>(limit);
  return t <= limit ? t : std::nextafter(t, 0.0);
}

INSTANTIATE_TEST_SUITE_P(
    Blockers, LightShadowTest,
    ::testing::Values(BlockerCase{"SphereBetween", SphereAt({0, 0, -2}, 0.5), true},
                      BlockerCase{"SphereBeyondTheLight", SphereAt({0, 0, -10}, 1), false},
                      BlockerCase{"SphereBehindThePoint", SphereAt({0, 0, 5}, 1), false},
                      // P lies on this sphere: its root at 0 is not a hit, so it does not shadow itself.
                      BlockerCase{"TheLitSphereItself", SphereAt({0, 0, 1}, 1), false},
                      BlockerCase{"PlaneBetween", PlaneAt(2), true},
                      BlockerCase{"PlaneThroughTheLight", PlaneAt(4), false},
                      BlockerCase{"PlaneWithinEpsilonOfTheLight", PlaneAt(4 - 5e-8), false},
                      BlockerCase{"PlaneTwoEpsilonsBeforeTheLight", PlaneAt(4 - 2e-7), true},
                      BlockerCase{"PlaneAtTheLastBlockingT", PlaneAt(LastBlockingT()), true},
                      BlockerCase{"PlaneJustPastIt", PlaneAt(std::nextafter(LastBlockingT(), 5.0)), false}),
    testing::CaseName);

// The light at P + (3, 0, -4): f = 4, unit L = (0.6, 0, -0.8), and the mirror
// direction -z gives the specular cosine 0.8.
struct SpecularCase {
  const char* Name;
  double SpecularPower;
  double Highlight;  ///< what each of red, green and blue gains on top of the diffuse term
};

void PrintTo(const SpecularCase& c, std::ostream* out) { *out << c.Name; }

class LightSpecularTest : public LightTest, public ::testing::WithParamInterface<SpecularCase> {};

TEST_P(LightSpecularTest, HighlightOnlyForPowersAboveEpsilon) {
  surface.SpecularPower = GetParam().SpecularPower;
  AddLight(At({3, 0, -4}));
  const Vector c = Lit();
  const double h = GetParam().Highlight;
  EXPECT_NEAR(c.x, 0.5 + h, 1e-15);
  EXPECT_NEAR(c.y, 0.4 + h, 1e-15);
  EXPECT_NEAR(c.z, 0.2 + h, 1e-15);
}

INSTANTIATE_TEST_SUITE_P(Powers, LightSpecularTest,
                         ::testing::Values(SpecularCase{"Zero", 0, 0}, SpecularCase{"Negative", -3, 0},
                                           SpecularCase{"Epsilon", 1e-7, 0},
                                           // 0.8 ^ 2e-7 = exp(2e-7 ln 0.8)
                                           SpecularCase{"TwiceEpsilon", 2e-7, 0.9999999553712907},
                                           SpecularCase{"One", 1, 0.8}, SpecularCase{"Ten", 10, 0.1073741824}),
                         testing::CaseName);

// Seen along Unit(1, 0, 1) the mirror direction is Unit(1, 0, -1); the light
// at P + (-4, 0, -1) faces the surface (f = 1) but lies on the other side of
// the normal from it, so the specular cosine is negative and no highlight is added.
TEST_F(LightTest, NoHighlightWhereTheMirrorDirectionTurnsAwayFromTheLight) {
  AddLight(At({-4, 0, -1}));
  EXPECT_TRUE(SameVector(Lit(N, testing::Unit({1, 0, 1})), {0.125, 0.1, 0.05}));
}

// A highlight is left out only where adding it, as the plain sum below
// does, would leave every component of the colour as it is. The cases put
// s^p around |c| 2^-50 to 2^-62 for the least component c, where the last
// bit of c turns, in every binade, with zero, subnormal, infinite and NaN
// components among them; and the filter must leave out every highlight
// clearly below the bound it derives, or it saves less than it should.
TEST(HighlightTest, LeftOutOnlyWhereTheSumWouldNotChange) {
  std::mt19937_64 random(20261224);
  std::uniform_real_distribution<double> unit(0, 1);
  auto component = [&](int binade) {
    switch (random() % 24) {
      case 0:
        return random() % 2 ? 0.0 : -0.0;  // -0 + 0 is +0: not left as it is
      case 1:
        return std::numeric_limits<double>::denorm_min() * static_cast<double>(1 + random() % 1000);
      case 2:
        return std::numeric_limits<double>::infinity();
      case 3:
        return std::numeric_limits<double>::quiet_NaN();
      default:
        return std::ldexp(1 + unit(random), binade) * (random() % 2 ? 1 : -1);
    }
  };
  int lost = 0, farBelow = 0, farBelowLost = 0;
  for (int i = 0; i < 400000; ++i) {
    const int binade = static_cast<int>(random() % 80) - 60;
    const Vector c{component(binade), component(binade + static_cast<int>(random() % 4)), component(binade)};
    const double least = std::min({std::fabs(c.x), std::fabs(c.y), std::fabs(c.z)});
    const double power = i % 2 ? 1 + unit(random) * 200 : std::floor(1 + unit(random) * 100);
    const double below = 48 + unit(random) * (16 + 0.12 * power);  // s^p about least 2^-below
    // Where the least component is 0 or subnormal, s^p about 2^-1060 to 2^-1100.
    const double target = least >= 0x1p-1022 && std::isfinite(least) ? std::log(least) - below * std::log(2.0)
                                                                     : -(1060 + unit(random) * 40) * std::log(2.0);
    const double s = std::exp(target / power);
    if (!(s > 1e-7L) || !(s < 1)) continue;
    const double h = HostExpToDouble(HostLog(static_cast<long double>(s)) * power);
    auto same = [&](double v) {
      const double sum = static_cast<double>(static_cast<long double>(v) + h);
      return std::bit_cast<std::uint64_t>(sum) == std::bit_cast<std::uint64_t>(v);
    };
    const bool unchanged = same(c.x) && same(c.y) && same(c.z);
    const bool left_out = HighlightIsLost(s, power, c);
    if (left_out) {
      ++lost;
      ASSERT_TRUE(unchanged) << "s " << s << " power " << power << " colour " << c.x << " " << c.y << " " << c.z;
    }
    // The bound on log2 s errs by at most 0.105 above it, and the least
    // component's power of 2 by at most a factor of 2.
    if (std::isfinite(c.x + c.y + c.z) && least >= 0x1p-1022 && h < least * std::exp2(-60 - 0.11 * power)) {
      ++farBelow;
      farBelowLost += left_out;
    }
  }
  EXPECT_GT(farBelow, 10000);
  EXPECT_EQ(farBelowLost, farBelow);
  EXPECT_GT(lost, farBelow);
}

TEST(PowerTest, IsTheExponentialOfTheScaledLogarithm) {
  EXPECT_EQ(Power(1, 10), 1);
  EXPECT_EQ(Power(2, 10), 1024);
  EXPECT_EQ(Power(0.25, 0.5), 0.5);
  EXPECT_EQ(Power(4, -0.5), 0.5);
  EXPECT_NEAR(Power(0.8, 10), 0.1073741824, 1e-16);
}

}  // namespace
}  // namespace lumivex
