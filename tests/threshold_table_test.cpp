// Lumivex: the exact thresholds, each at the value and one step either side:
// the reflection weight against 0.05L, the nearest-hit limit 1e38L against
// the double 1e38, a normal at a dot product of exactly 0 with the ray, and
// report averages whose fifth decimal depends on a long double division
// rounded once. The inputs were found once by search and are kept here;
// each case checks the property it was chosen for before it is used.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <ostream>
#include <string>

#include "driver/screens.h"
#include "geometry/object_list.h"
#include "geometry/plane.h"
#include "geometry/quadric.h"
#include "geometry/statistics.h"
#include "geometry_fixture.h"
#include "index/accelerated_objects.h"
#include "platform/console.h"
#include "render/tracer.h"
#include "shared_cases.h"
#include "world/light.h"
#include "world/scene_state.h"

namespace lumivex {
namespace {

using testing::TraceBench;

struct WeightCase {
  const char* Name;
  double Reflect;  ///< the surface's largest reflect component
  double Weight;   ///< the weight of the ray that hit it
  long double Product;
  bool Traced;
};

// Pairs of doubles whose long double product is 0.05L exactly, or one long
// double step below or above it. Rounded to double, all three products give
// the double 0.05, which lies above 0.05L.
const WeightCase WeightCases[] = {
    {"one_step_below", 0x1.01d6e3a4e5b29p-4, 0x1.96ad8d5644d05p-1, std::nextafter(0.05L, 0.0L), false},
    {"exactly_at", 0x1.666338f957c04p-1, 0x1.2494e12fe4a07p-4, 0.05L, false},
    {"one_step_above", 0x1.237f54f132408p-1, 0x1.67b875a61569ap-4, std::nextafter(0.05L, 1.0L), true},
};

void PrintTo(const WeightCase& k, std::ostream* os) { *os << k.Name; }

class ReflectionWeightTest : public ::testing::TestWithParam<WeightCase> {};

TEST_P(ReflectionWeightTest, ReflectedRayOnlyAboveTheLongDoubleThreshold) {
  const WeightCase& k = GetParam();
  ASSERT_EQ(static_cast<long double>(k.Reflect) * k.Weight, k.Product);
  ASSERT_EQ(static_cast<double>(k.Product), 0.05);
  ObjectList nothing;
  LightList noLights;
  const Vector background{0.5, 0.25, 0.125};
  const Tracer tracer(nothing, noLights, background);
  Surface surface;
  surface.Reflect = {k.Reflect / 2, k.Reflect, 0};
  surface.Ambient = {0.01, 0.02, 0.03};
  TraceBench bench;
  Vector colour;
  tracer.Shade(0, k.Weight, Vector{0, 0, 0}, Vector{0, 0, -1}, Vector{0, 0, 1}, surface, colour, bench.Context);
  EXPECT_EQ(bench.Stats.ReflectedRays, k.Traced ? 1 : 0);
  // The mirrored background, (R F) + ambient, or the ambient alone.
  const Vector expected = k.Traced ? Vector{static_cast<double>(0.5L * (k.Reflect / 2) + 0.01),
                                            static_cast<double>(0.25L * k.Reflect + 0.02), 0.03}
                                   : surface.Ambient;
  EXPECT_TRUE(testing::SameVector(colour, expected));
}

INSTANTIATE_TEST_SUITE_P(Table, ReflectionWeightTest, ::testing::ValuesIn(WeightCases), testing::CaseName);

// The same products one bounce further: a mirror whose largest reflect
// component is the case's weight sends the reflected ray (weight 1 times
// that, stored as a double) to a plane whose surface has the case's reflect
// component. The plane's own reflected ray follows the table.
TEST_P(ReflectionWeightTest, StoredWeightOfTheReflectedRayIsTheExactDouble) {
  const WeightCase& k = GetParam();
  Surface far;
  far.Reflect = {k.Reflect, 0, 0};
  ObjectList shapes;
  shapes.AddShape(std::make_unique<Plane>(Vector{0, 0, 1}, 1), &far);  // z = -1, behind the mirror's point
  LightList noLights;
  const Tracer tracer(shapes, noLights, Vector{0.5, 0.5, 0.5});
  Surface mirror;
  mirror.Reflect = {k.Weight, k.Weight, k.Weight};
  TraceBench bench;
  Vector colour;
  // Seen along +z with the normal towards the eye, the mirror sends the ray along -z.
  tracer.Shade(0, 1.0, Vector{0, 0, 0}, Vector{0, 0, -1}, Vector{0, 0, 1}, mirror, colour, bench.Context);
  EXPECT_EQ(bench.Stats.ReflectedRays, k.Traced ? 2 : 1);
}

// A plane z = t in front of a ray along +z from the origin: its hit is at t.
struct LimitCase {
  const char* Name;
  double T;
  bool Selected;
};

// The double 1e38 lies below 1e38L, the next double above it.
const LimitCase LimitCases[] = {
    {"double_1e38", 1e38, true},
    {"next_double", std::nextafter(1e38, 2e38), false},
    {"previous_double", std::nextafter(1e38, 0.0), true},
};

void PrintTo(const LimitCase& k, std::ostream* os) { *os << k.Name; }

class NearestLimitTest : public ::testing::TestWithParam<LimitCase> {};

TEST_P(NearestLimitTest, OnlyHitsBelowTheLongDoubleLimitAreSelected) {
  const LimitCase& k = GetParam();
  ASSERT_EQ(static_cast<long double>(k.T) < NearestLimit, k.Selected);
  const Ray ray{{0, 0, 0}, {0, 0, 1}};
  for (bool accelerated : {false, true}) {
    SCOPED_TRACE(accelerated ? "accelerated search" : "plain scan");
    ObjectList list;
    list.AddShape(std::make_unique<Plane>(Vector{0, 0, 1}, -k.T), nullptr);
    AcceleratedObjects index(list);
    Shape& search = accelerated ? static_cast<Shape&>(index) : list;
    TraceBench bench;
    HitList hits;
    HitList* handle = &hits;
    const std::uint32_t count = search.Intersect(ray, handle, bench.Context);
    EXPECT_EQ(count, k.Selected ? 1u : 0u);
    if (k.Selected) {
      ASSERT_NE(handle->Head, nullptr);
      EXPECT_EQ(handle->Head->T, k.T);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Table, NearestLimitTest, ::testing::ValuesIn(LimitCases), testing::CaseName);

// A blocker on the shadow ray hides the light when the light's distance less
// 1e-7L, in long double, is at least the blocker's distance.
struct ShadowCase {
  const char* Name;
  double Distance;  ///< of the light
  double Blocker;   ///< distance of the blocker on the shadow ray
  bool Hidden;
};

const ShadowCase ShadowCases[] = {
    // At 2^44 the difference rounds back to the distance: a blocker exactly
    // at the light hides it (at least, not more than).
    {"at_the_light_far_away", 0x1p44, 0x1p44, true},
    {"beyond_the_light_far_away", 0x1p44, std::nextafter(0x1p44, 1e300), false},
    // Found by search: the blocker lies above distance - 1e-7L and at or
    // below distance - (the double 1e-7), so the constant's precision shows.
    {"between_the_two_epsilons", 0x1.3bb8503e67569p-22, 0x1.a0b10ba6e932ep-23, false},
    {"one_step_nearer", 0x1.3bb8503e67569p-22, std::nextafter(0x1.a0b10ba6e932ep-23, 0.0), true},
};

void PrintTo(const ShadowCase& k, std::ostream* os) { *os << k.Name; }

class ShadowThresholdTest : public ::testing::TestWithParam<ShadowCase> {};

TEST_P(ShadowThresholdTest, BlockerHidesOnlyWithinTheLongDoubleMargin) {
  const ShadowCase& k = GetParam();
  ASSERT_EQ(static_cast<long double>(k.Distance) - 1e-7L >= k.Blocker, k.Hidden);
  ObjectList shapes;
  shapes.AddShape(std::make_unique<Plane>(Vector{0, 0, 1}, -k.Blocker), nullptr);  // z = Blocker
  const PointLight light(Vector{0, 0, k.Distance}, Vector{1, 1, 1});
  TraceBench bench;
  LightingContext lighting{shapes, bench.Context};
  EXPECT_EQ(light.Occluded(Ray{{0, 0, 0}, {0, 0, 1}}, k.Distance, lighting), k.Hidden);
}

INSTANTIATE_TEST_SUITE_P(Table, ShadowThresholdTest, ::testing::ValuesIn(ShadowCases), testing::CaseName);

// The unit sphere as a quadric, met by a ray along +x at y = 1: a double
// root at (0, 1, 0), where the normal (0, 1, 0) has a dot product of exactly
// 0 with the ray. Such a normal is turned to face the ray, (0, -1, 0), so a
// light straight above is behind the surface: only the ambient remains and
// no shadow is tested. Left unturned, the light would add its diffuse term.
TEST(ZeroDotNormalTest, IsTurnedAgainstTheRay) {
  ObjectList shapes;
  Surface surface;
  surface.Diffuse = {0.125, 0.25, 0.5};
  surface.Ambient = {0.01, 0.02, 0.03};
  shapes.AddShape(std::make_unique<Quadric>(1, 0, 0, 0, 1, 0, 0, 1, 0, -1), &surface);
  LightList lights;
  lights.AddLight(std::make_unique<PointLight>(Vector{0, 5, 0}, Vector{1, 1, 1}));
  const Tracer tracer(shapes, lights, Vector{0.9, 0.9, 0.9});
  TraceBench bench;
  Vector colour;
  tracer.Trace(0, 1.0, Ray{{-5, 1, 0}, {1, 0, 0}}, colour, bench.Context);
  EXPECT_TRUE(testing::SameVector(colour, surface.Ambient));
  EXPECT_EQ(bench.Stats.ShadowTests, 0);
  EXPECT_EQ(bench.Stats.QuadricHits, 1);
}

// Averages of N rays over 400 x 500 pixels: N / 200000 is an exact half at
// the sixth decimal, which no binary number holds, so the long double
// quotient lies just below or just above it, and the double quotient (and
// the double nearest to the long double) on the other side. The expected
// texts round the long double's exact expansion once, halves up:
//   N = 1: 4.99999999999999999997e-6 (below)     N = 7: 3.50000000000000000011e-5 (above)
//   N = 9: 4.49999999999999999985e-5 (below)     N = 15: 7.50000000000000000009e-5 (above)
//   N = 600001: 3.00000500000000000001 (above)
struct AverageCase {
  double Rays;
  double ShadowTests;
  const char* Text;
};

TEST(ReportAverageTest, LongDoubleQuotientRoundedOnce) {
  const AverageCase cases[] = {
      {1, 0, "0.00000"}, {7, 0, "0.00004"}, {4, 5, "0.00004"}, {15, 0, "0.00008"}, {600001, 0, "3.00001"},
  };
  for (const AverageCase& k : cases) {
    SCOPED_TRACE(k.Rays);
    const long double quotient = (static_cast<long double>(k.Rays) + k.ShadowTests) / 200000;
    // The sides of the half, exactly: the sign of quotient x 200000 - N.
    const long double n = static_cast<long double>(k.Rays) + k.ShadowTests;
    const long double side = std::fma(quotient, 200000.0L, -n);
    const long double doubleSide = std::fma(static_cast<long double>(static_cast<double>(quotient)), 200000.0L, -n);
    ASSERT_TRUE(side != 0 && (side < 0) != (doubleSide < 0)) << "not a case that tells the double apart";
    Statistics stats;
    stats.Rays = k.Rays;
    stats.ShadowTests = k.ShadowTests;
    Console console;
    ShowFinalReport(console, "t.scn", 400, 500, stats);
    EXPECT_NE(console.Captured().find("Average number of rays/pixel   " + std::string(k.Text) + "\n"),
              std::string::npos)
        << console.Captured();
  }
}

}  // namespace
}  // namespace lumivex
