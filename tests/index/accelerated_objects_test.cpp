// Lumivex: the accelerated search answers and counts exactly as the plain scan.
#include "index/accelerated_objects.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "geometry/plane.h"
#include "geometry/sphere.h"
#include "numeric/extended_precision.h"
#include "platform/step_team.h"
#include "shared_cases.h"
#include "world/scene_state.h"

namespace lumivex {
namespace {

struct Answer {
  std::uint32_t Count;
  const Shape* Selected;
  double T;
};

Answer Search(Shape& objects, const Ray& ray, Statistics& stats, MemoryPool& pool) {
  TraceContext context{stats, pool};
  const MemoryPool::Mark mark = pool.Current();
  HitList* list = nullptr;
  const std::uint32_t count = objects.Intersect(ray, list, context);
  Answer answer{count, count != 0 ? list->Head->ShapeLink : nullptr, count != 0 ? list->Head->T : 0};
  pool.Release(mark);
  return answer;
}

// Searches by both engines; every answer and counter must agree.
class SearchComparison {
 protected:
  void Compare(ObjectList& list, AcceleratedObjects& fast, const Ray& ray, const std::string& kind) {
    Statistics plainStats, fastStats;
    const Answer plain = Search(list, ray, plainStats, pool);
    const Answer quick = Search(fast, ray, fastStats, pool);
    ++searches;
    if (plain.Count == quick.Count && plain.Selected == quick.Selected && plain.T == quick.T && plainStats == fastStats)
      return;
    ADD_FAILURE() << kind << " ray from (" << ray.Origin.x << ", " << ray.Origin.y << ", " << ray.Origin.z
                  << ") along (" << ray.Direction.x << ", " << ray.Direction.y << ", " << ray.Direction.z
                  << "): counts " << plain.Count << " / " << quick.Count << ", hits " << plainStats.Hits << " / "
                  << fastStats.Hits << ", T " << plain.T << " / " << quick.T;
  }

  MemoryPool pool;
  int searches = 0;
};

// A scene of spheres around a centre at some offset and scale, searched by
// both engines along rays of several kinds.
class AcceleratedSearchTest : public SearchComparison, public ::testing::TestWithParam<int> {
 protected:
  void Compare(ObjectList& list, AcceleratedObjects& fast, const Ray& ray, const char* kind) {
    SearchComparison::Compare(list, fast, ray, "seed " + std::to_string(GetParam()) + ", " + kind);
  }
};

TEST_P(AcceleratedSearchTest, AgreesWithThePlainScan) {
  std::mt19937_64 random(static_cast<std::uint64_t>(GetParam()));
  std::uniform_real_distribution<double> unit(-1, 1);
  const double offset = std::pow(10.0, static_cast<int>(random() % 9)) * unit(random);  // up to 1e8
  const double scale = std::pow(10.0, static_cast<int>(random() % 9) - 4);              // 1e-4 .. 1e4
  const Vector centre{offset, -offset / 3, offset / 7};
  Surface surface;
  ObjectList list;
  std::vector<Sphere*> spheres;
  const int count = GetParam() % 2 ? 300 + static_cast<int>(random() % 700) : 20 + static_cast<int>(random() % 300);
  for (int i = 0; i < count; ++i) {
    Vector c{centre.x + 4 * scale * unit(random), centre.y + 4 * scale * unit(random),
             centre.z + 4 * scale * unit(random)};
    // Odd seeds: many small spheres spread evenly, which the grid walks.
    double r = GetParam() % 2 ? scale * 0.06 * (1.2 + unit(random)) : scale * std::pow(10.0, 2 * unit(random) - 1.5);
    if (i % 11 == 0 && !spheres.empty()) c = spheres.back()->Centre;  // coincident
    if (i % 13 == 0) r = 0;
    if (i % 17 == 0) r = -r;
    spheres.push_back(new Sphere(c, r));
    list.AddShape(std::unique_ptr<Shape>(spheres.back()), &surface);
    if (i % 97 == 0) list.AddShape(std::make_unique<Plane>(Vector{unit(random), 1, unit(random)}, -centre.y), &surface);
  }
  AcceleratedObjects fast(list);
  auto unitVector = [&](Vector v) {
    Normalise(v);
    return v;
  };
  for (int k = 0; k < 1500; ++k) {
    // From outside the cloud towards a random point in it.
    const Vector eye{centre.x + 20 * scale * unit(random), centre.y + 20 * scale * unit(random), centre.z - 30 * scale};
    const Vector target{centre.x + 4 * scale * unit(random), centre.y + 4 * scale * unit(random),
                        centre.z + 4 * scale * unit(random)};
    Compare(list, fast, Ray{eye, unitVector(Sub(target, eye))}, "eye");
    // From a point on a sphere, in a random direction (shadow and mirror rays).
    const Sphere& s = *spheres[random() % spheres.size()];
    const Vector out = unitVector({unit(random), unit(random), unit(random)});
    const Vector onSurface = AddScaled(std::fabs(s.Radius), out, s.Centre);
    Compare(list, fast, Ray{onSurface, unitVector({unit(random), unit(random), unit(random)})}, "surface");
    // Grazing: aimed past a sphere's rim, nudged by a few units in the last place.
    const Vector side = unitVector(Cross(out, {0.3, 1, 0.1}));
    Vector rim = AddScaled(std::fabs(s.Radius), side, s.Centre);
    rim.x = std::nextafter(rim.x, (random() % 2) ? 1e300 : -1e300);
    const Vector from = AddScaled(-10 * scale, out, rim);
    Compare(list, fast, Ray{from, unitVector(Sub(rim, from))}, "grazing");
    // Along an axis, where a direction component is exactly zero.
    Compare(list, fast, Ray{eye, {0, 0, 1}}, "axis");
  }
  EXPECT_GT(searches, 0);
}

INSTANTIATE_TEST_SUITE_P(Seeds, AcceleratedSearchTest, ::testing::Range(1, 41));

// Spheres over hundreds of binary orders of magnitude build a hierarchy far
// deeper than an even spread of as many would; its walk must hold it all.
struct DeepCase {
  const char* Name;
  bool RandomExponents;  // else positions and radii grow geometrically along a line
  int Copies;            // equal spheres at each position (of both signs of radius)
  bool BothSides;        // the line runs through the origin both ways
};

void PrintTo(const DeepCase& c, std::ostream* os) { *os << c.Name; }

class DeepHierarchyTest : public SearchComparison, public ::testing::TestWithParam<DeepCase> {};

TEST_P(DeepHierarchyTest, AgreesWithThePlainScan) {
  std::mt19937_64 random(7);
  std::uniform_real_distribution<double> unit(-1, 1);
  auto unitVector = [&](Vector v) {
    Normalise(v);
    return v;
  };
  const Vector line{1, 0, 0};
  Surface surface;
  ObjectList list;
  std::vector<Vector> centres;
  for (int i = 0; i <= 330; ++i) {
    const int exponent = GetParam().RandomExponents ? static_cast<int>(random() % 601) - 300 : i;
    const double size = std::ldexp(1.0, exponent);
    Vector c = GetParam().RandomExponents ? Vector{size * unit(random), size * unit(random), size * unit(random)}
                                          : Vector{-size * line.x, -size * line.y, -size * line.z};
    if (GetParam().BothSides && i % 2 == 1) Negate(c);
    centres.push_back(c);
    for (int k = 0; k < GetParam().Copies; ++k)
      list.AddShape(std::make_unique<Sphere>(c, (k % 4 == 3 ? -size : size) / 8), &surface);
  }
  AcceleratedObjects fast(list);
  ASSERT_EQ(fast.IndexedCount(), centres.size() * static_cast<size_t>(GetParam().Copies) - fast.LinearCount());
  for (int k = 0; k < 400; ++k) {
    // From near the origin, where every scale meets, outwards; and from one
    // sphere's centre towards another's.
    const Vector from{ldexp(unit(random), -20), ldexp(unit(random), -20), ldexp(unit(random), -20)};
    Compare(list, fast, Ray{from, unitVector({unit(random), unit(random), unit(random)})}, GetParam().Name);
    Compare(list, fast, Ray{from, k % 2 ? line : Vector{-line.x, -line.y, -line.z}}, GetParam().Name);
    const Vector& a = centres[random() % centres.size()];
    const Vector& b = centres[random() % centres.size()];
    const Vector towards = Sub(b, a);
    if (Length(towards) > 0) Compare(list, fast, Ray{a, unitVector(towards)}, GetParam().Name);
  }
  EXPECT_GT(searches, 0);
}

INSTANTIATE_TEST_SUITE_P(Families, DeepHierarchyTest,
                         ::testing::Values(DeepCase{"GeometricLine", false, 1, false},
                                           DeepCase{"GeometricFiveEach", false, 5, false},
                                           DeepCase{"GeometricBothWays", false, 3, true},
                                           DeepCase{"RandomExponents", true, 1, false},
                                           DeepCase{"RandomExponentsThreeEach", true, 3, false}),
                         testing::CaseName);

// Searches by both engines over spheres added one by one.
class SphereComparison : public SearchComparison, public ::testing::Test {
 protected:
  static Vector UnitVector(Vector v) {
    Normalise(v);
    return v;
  }
  Sphere* AddSphere(const Vector& centre, double radius) {
    auto* sphere = new Sphere(centre, radius);
    list.AddShape(std::unique_ptr<Shape>(sphere), &surface);
    return sphere;
  }

  std::mt19937_64 random{13};
  std::uniform_real_distribution<double> unit{-1, 1};
  Surface surface;
  ObjectList list;
};

class GridWalkTest : public SphereComparison {};

// The grid walk names a sphere in every cell of its path that the sphere's
// box covers, and tests it in the first of them only. A lattice of spheres
// whose boxes cover two cells along each axis, walked along and against each
// axis and at random, with a cluster of many spheres in one cell and rays
// through so many cells that the walk hands its items over in several
// batches: every sphere tested once (the hit counters show a second test)
// and none missed.
TEST_F(GridWalkTest, TestsEverySphereOnceInTheFirstCellThatNamesIt) {
  for (int i = 0; i < 12; ++i)
    for (int j = 0; j < 12; ++j)
      for (int k = 0; k < 12; ++k)
        AddSphere({i + 0.1 * unit(random), j + 0.1 * unit(random), k + 0.1 * unit(random)}, 0.45 + 0.1 * unit(random));
  // Forty in one cell, some of them the same sphere twice.
  for (int n = 0; n < 40; ++n) AddSphere({5.5 + 0.04 * (n % 7), 5.5, 5.5 + 0.03 * (n % 5)}, 0.05 + 0.01 * (n % 9));
  AcceleratedObjects fast(list);
  ASSERT_TRUE(fast.WalksGrid());
  for (int n = 0; n < 3000; ++n) {
    // Nearly along one axis, either way, through the lattice: a sphere's
    // cells follow each other along that axis.
    const int axis = n % 3;
    const double sign = (n / 3) % 2 ? 1 : -1;
    Vector along{0.02 * unit(random), 0.02 * unit(random), 0.02 * unit(random)};
    (axis == 0 ? along.x : axis == 1 ? along.y : along.z) = sign;
    const Vector from{5.5 + 6 * unit(random), 5.5 + 6 * unit(random), 5.5 + 6 * unit(random)};
    Compare(list, fast, Ray{from, UnitVector(along)}, "along an axis");
    // Through the cluster, and at random from outside the lattice.
    Compare(list, fast, Ray{from, UnitVector(Sub(Vector{5.55, 5.5, 5.55}, from))}, "through the cluster");
    const Vector outside{5.5 + 20 * unit(random), 5.5 + 20 * unit(random), -9};
    const Vector inside{5.5 + 6 * unit(random), 5.5 + 6 * unit(random), 5.5 + 6 * unit(random)};
    Compare(list, fast, Ray{outside, UnitVector(Sub(inside, outside))}, "from outside");
    // Along the diagonal, which crosses some 30 cells each of several spheres.
    Compare(list, fast, Ray{Vector{-1, -1.02, -0.98}, UnitVector({1 + 0.01 * unit(random), 1, 1})}, "diagonal");
  }
  EXPECT_EQ(searches, 12000);
}

// Spheres too large for the grid's cells are named on every walk, more of
// them than one batch of pre-tests holds; with them, every sphere once.
TEST_F(GridWalkTest, LargeSpheresNamedOnEveryWalkAreTestedOnce) {
  for (int i = 0; i < 4000; ++i) AddSphere({10 * unit(random), 10 * unit(random), 10 * unit(random)}, 0.2);
  for (int i = 0; i < 200; ++i)
    AddSphere({8 * unit(random), 8 * unit(random), 8 * unit(random)}, 3.5 + 0.5 * unit(random));
  AcceleratedObjects fast(list);
  ASSERT_TRUE(fast.WalksGrid());
  for (int n = 0; n < 400; ++n) {
    const Vector from{10 * unit(random), 10 * unit(random), 10 * unit(random)};
    Compare(list, fast, Ray{from, UnitVector({unit(random), unit(random), unit(random)})}, "through the large spheres");
  }
  EXPECT_EQ(searches, 400);
}

class CertainMissTest : public SphereComparison {};

// Rays that start on a sphere, or just inside or outside it, and leave it:
// the index passes over the spheres it can tell have no root beyond the
// epsilon, and must pass over no other. Depths around the epsilon (the far
// root of a ray leaving along the normal from depth d is d), at every
// angle, on spheres from a thousandth to 1e8 in radius, where the rounding
// of the start and of the exact test is far above the epsilon.
TEST_F(CertainMissTest, SpheresLeftFromNearTheSurfaceCountAsThePlainScanCounts) {
  for (double radius : {1e-3, 1.0, 1e3, 1e6, 1e8}) {
    list.Done();
    std::vector<Sphere*> spheres;
    for (int i = 0; i < 24; ++i)
      spheres.push_back(AddSphere({3 * radius * (i % 4), 3 * radius * ((i / 4) % 3), 3 * radius * (i / 12)},
                                  i % 5 == 0 ? -radius : radius));
    AcceleratedObjects fast(list);
    for (int n = 0; n < 4000; ++n) {
      const Sphere& s = *spheres[random() % spheres.size()];
      const Vector normal = UnitVector({unit(random), unit(random), unit(random)});
      // Depth below the surface: around the epsilon, or around the
      // rounding of a point on the surface.
      const double depth = n % 2 ? 3e-7 * unit(random) : 1e-15 * radius * unit(random) * 8;
      const Vector from = AddScaled(radius - depth, normal, s.Centre);
      // Outward, from along the normal to almost along the surface.
      const Vector side = UnitVector(Cross(normal, {unit(random), unit(random), unit(random)}));
      const double along = std::pow(10.0, -4 * std::fabs(unit(random)));
      const Vector out = UnitVector(Combine(along, normal, std::sqrt(1 - along * along), side));
      Compare(list, fast, Ray{from, out}, "leaving a sphere of radius " + std::to_string(radius));
    }
  }
  EXPECT_EQ(searches, 20000);
}

class CertainHitSearchTest : public SphereComparison {};

// Rays along rows of spheres. Each row's nearest sphere comes with copies
// (the same sphere again) and twins (larger spheres whose near side lies on
// the nearest's, within some units in the last place), and other spheres
// lie beyond it along the row. The index counts those beyond without their
// exact tests; the copies and twins it must test, as the tie goes to the
// sphere met first in the list whichever the index meets first.
TEST_F(CertainHitSearchTest, SpheresBeyondTheNearestCountAsThePlainScanCounts) {
  for (double scale : {1e-3, 1.0, 1e4}) {
    list.Done();
    std::vector<Vector> rows;
    for (int row = 0; row < 16; ++row) {
      const double x = scale * 3 * (row % 4), y = scale * 3 * (row / 4);
      rows.push_back({x, y, 0});
      const double r = 0.5 * scale;
      AddSphere({x, y, 2 * scale}, r);
      for (double e : {1e-9, 1e-13, 1e-15, 0.0}) AddSphere({x, y, 2 * scale + e * scale}, r + e * scale);
      for (int k = 1; k <= 8; ++k) AddSphere({x + 0.1 * r * unit(random), y, 2 * scale + k * 0.4 * scale}, 0.4 * scale);
      AddSphere({x, y, 2 * scale}, -r);  // the nearest once more, last in the list
    }
    AcceleratedObjects fast(list);
    for (int n = 0; n < 3000; ++n) {
      const Vector& row = rows[random() % rows.size()];
      const Vector from{row.x + 0.3 * scale * unit(random), row.y + 0.3 * scale * unit(random),
                        -scale * (1 + unit(random))};
      const Vector to{row.x + 0.2 * scale * unit(random), row.y + 0.2 * scale * unit(random), 6 * scale};
      Compare(list, fast, Ray{from, UnitVector(Sub(to, from))}, "along a row at scale " + std::to_string(scale));
      // From inside the nearest sphere outwards along the row, as a
      // mirror ray leaves a hit point.
      const Vector inside{row.x, row.y, 2 * scale};
      Compare(list, fast, Ray{inside, UnitVector(Sub(to, inside))}, "from a row's nearest sphere");
    }
  }
  EXPECT_EQ(searches, 18000);
}

TEST(AcceleratedObjectsTest, KeepsUnboundedShapesInListOrder) {
  Surface surface;
  ObjectList list;
  list.AddShape(std::make_unique<Sphere>(Vector{0, 0, 0}, 1e200), &surface);  // too large for safe bounds
  list.AddShape(std::make_unique<Plane>(Vector{0, 1, 0}, 1), &surface);
  for (int i = 0; i < 20; ++i) list.AddShape(std::make_unique<Sphere>(Vector{i * 3.0, 0, 10}, 1), &surface);
  AcceleratedObjects fast(list);
  EXPECT_EQ(fast.IndexedCount(), 20u);
  EXPECT_EQ(fast.LinearCount(), 2u);
  EXPECT_TRUE(fast.Worthwhile());
}

// The exact test reads |L|^2 - (L.D)^2 as the squared distance of the ray
// from the centre, which holds for |D| = 1 only: along a longer direction it
// reports spheres hit that the ray's line passes far from, and the index
// must test them all the same (for a direction within rounding of unit
// length it can still cull).
TEST(AcceleratedObjectsTest, DirectionsNotOfUnitLengthFindWhatThePlainScanFinds) {
  Surface surface;
  ObjectList list;
  for (int i = 0; i < 20; ++i)
    list.AddShape(std::make_unique<Sphere>(Vector{i % 2 ? 3.0 : 20.0, i * 3.0, 1000}, 1), &surface);
  AcceleratedObjects fast(list);
  for (const double length : {1.0004, 1.00002, 1.0000001, 0.9996}) {
    Statistics plainStats, fastStats;
    MemoryPool pool;
    const Ray ray{{0, 0, 0}, {0, 0, length}};
    const Answer plain = Search(list, ray, plainStats, pool);
    const Answer quick = Search(fast, ray, fastStats, pool);
    EXPECT_EQ(quick.Count, plain.Count) << "direction of length " << length;
    EXPECT_EQ(quick.T, plain.T) << "direction of length " << length;
    EXPECT_TRUE(fastStats == plainStats) << "direction of length " << length << ": hits " << fastStats.Hits
                                         << ", the plain scan's " << plainStats.Hits;
  }
}

TEST(AcceleratedObjectsTest, TiesGoToTheShapeAddedLast) {
  Surface surface;
  ObjectList list;
  std::vector<Sphere*> same;
  for (int i = 0; i < 40; ++i) {
    same.push_back(new Sphere({0, 0, 5}, 1));
    list.AddShape(std::unique_ptr<Shape>(same.back()), &surface);
  }
  AcceleratedObjects fast(list);
  Statistics stats;
  MemoryPool pool;
  const Answer answer = Search(fast, Ray{{0, 0, 0}, {0, 0, 1}}, stats, pool);
  EXPECT_EQ(answer.Selected, same.back());
  EXPECT_EQ(answer.Count, 80u);
  EXPECT_EQ(stats.SphereHits, 40);
  EXPECT_EQ(stats.Intersects, 40);
}

// The top of the hierarchy built on several threads (halves of 2048 spheres
// and more each split, and the subtrees below them built, on a thread of the
// team) finds what the plain scan finds,
// with the same counters, for rays into, out of and past the cloud.
class ParallelBuildTest : public SearchComparison, public ::testing::Test {};

TEST_F(ParallelBuildTest, AgreesWithThePlainScan) {
  std::mt19937_64 random(77);
  std::uniform_real_distribution<double> unit(-1, 1);
  Surface surface;
  ObjectList list;
  std::vector<Sphere*> spheres;
  for (int i = 0; i < 9000; ++i) {
    // Clustered in part, so that the halves differ in size and depth.
    const double spread = i % 3 == 0 ? 0.2 : 4;
    spheres.push_back(new Sphere({spread * unit(random), spread * unit(random), spread * unit(random)},
                                 0.02 + 0.05 * std::fabs(unit(random))));
    list.AddShape(std::unique_ptr<Shape>(spheres.back()), &surface);
  }
  // Built on a team of its own, and on the team of the caller's build.
  StepTeam team(3);
  for (StepTeam* given : {static_cast<StepTeam*>(nullptr), &team}) {
    AcceleratedObjects fast(list, 8, given);
    for (int k = 0; k < 300; ++k) {
      Vector eye{6 * unit(random), 6 * unit(random), -12};
      Vector towards = Sub(Vector{unit(random), unit(random), unit(random)}, eye);
      Normalise(towards);
      Compare(list, fast, Ray{eye, towards}, "eye");
      const Sphere& s = *spheres[static_cast<size_t>(random() % spheres.size())];
      Vector out{unit(random), unit(random), unit(random)};
      Normalise(out);
      Compare(list, fast, Ray{AddScaled(s.Radius, out, s.Centre), out}, "surface");
    }
  }
  EXPECT_EQ(searches, 1200);
}

// Many small spheres spread evenly through a cube of half-width 4: a scene
// the grid walks, with the hierarchy kept for the rays it cannot.
std::vector<Sphere*> EvenCloud(ObjectList& list, Surface& surface, std::mt19937_64& random, int count) {
  std::uniform_real_distribution<double> unit(-1, 1);
  std::vector<Sphere*> spheres;
  for (int i = 0; i < count; ++i) {
    spheres.push_back(new Sphere({4 * unit(random), 4 * unit(random), 4 * unit(random)},
                                 (i % 7 == 0 ? -1 : 1) * (0.03 + 0.05 * std::fabs(unit(random)))));
    list.AddShape(std::unique_ptr<Shape>(spheres.back()), &surface);
  }
  return spheres;
}

// The rays the grid cannot walk: along an axis (a direction component
// exactly 0) through the cloud, and from far beyond the grid's reach.
Ray RayOffTheGrid(std::mt19937_64& random, int k) {
  std::uniform_real_distribution<double> unit(-1, 1);
  if (k % 2 == 0) {
    const Vector axes[] = {{0, 0, 1}, {0, -1, 0}, {1, 0, 0}};
    const Vector& d = axes[(k / 2) % 3];
    const Vector across{3 * unit(random), 3 * unit(random), 3 * unit(random)};
    return Ray{AddScaled(-10, d, {d.x != 0 ? 0 : across.x, d.y != 0 ? 0 : across.y, d.z != 0 ? 0 : across.z}), d};
  }
  const Vector far{400 * unit(random), 400 * unit(random), -1000};
  Vector towards = Sub(Vector{3 * unit(random), 3 * unit(random), 3 * unit(random)}, far);
  Normalise(towards);
  return Ray{far, towards};
}

// With a grid the hierarchy is built when the first ray needs it, from the
// spheres in list order, whatever the grid's rays did before; its answers and
// counters are the plain scan's.
class LazyHierarchyTest : public SearchComparison, public ::testing::Test {};

TEST_F(LazyHierarchyTest, BuiltForTheFirstRayTheGridCannotWalk) {
  std::mt19937_64 random(31);
  std::uniform_real_distribution<double> unit(-1, 1);
  Surface surface;
  ObjectList list;
  const std::vector<Sphere*> spheres = EvenCloud(list, surface, random, 3000);
  AcceleratedObjects fast(list, 4);
  EXPECT_FALSE(fast.HierarchyBuilt());
  for (int k = 0; k < 200; ++k) {
    Vector eye{6 * unit(random), 6 * unit(random), -12};
    Vector towards = Sub(Vector{unit(random), unit(random), unit(random)}, eye);
    Normalise(towards);
    Compare(list, fast, Ray{eye, towards}, "grid");
  }
  // Past the cloud's box: nothing to build for.
  Compare(list, fast, Ray{{30, 30, -20}, {0, 0, 1}}, "past the box");
  EXPECT_FALSE(fast.HierarchyBuilt());
  for (int k = 0; k < 600; ++k) {
    Compare(list, fast, RayOffTheGrid(random, k), k % 2 == 0 ? "along an axis" : "from far away");
    EXPECT_TRUE(fast.HierarchyBuilt());
    const Sphere& s = *spheres[static_cast<size_t>(random() % spheres.size())];
    Vector out{unit(random), unit(random), unit(random)};
    Normalise(out);
    Compare(list, fast, Ray{AddScaled(std::fabs(s.Radius), out, s.Centre), out}, "surface");
  }
}

// Threads that all need the hierarchy at once: one builds it (its top on
// helper threads of its own), the others wait, and every answer and counter,
// ray by ray, is the plain scan's.
TEST_F(ParallelBuildTest, HierarchyBuiltOnFirstNeedWhileOtherThreadsWait) {
  std::mt19937_64 random(41);
  Surface surface;
  ObjectList list;
  const std::vector<Sphere*> spheres = EvenCloud(list, surface, random, 6000);
  AcceleratedObjects fast(list, 8);
  ASSERT_FALSE(fast.HierarchyBuilt());
  constexpr int Threads = 6, RaysEach = 40;
  std::vector<Ray> rays;
  std::vector<Answer> plain;
  std::vector<Statistics> plainStats(Threads * RaysEach);
  for (int k = 0; k < Threads * RaysEach; ++k) {
    rays.push_back(RayOffTheGrid(random, k));
    plain.push_back(Search(list, rays.back(), plainStats[static_cast<size_t>(k)], pool));
  }
  std::vector<Statistics> fastStats(Threads * RaysEach);
  std::vector<Answer> quick(Threads * RaysEach);
  std::atomic<int> ready{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < Threads; ++t)
    threads.emplace_back([&, t] {
      UseExtendedPrecision();
      MemoryPool own;
      ready.fetch_add(1);
      while (ready.load() < Threads) std::this_thread::yield();
      for (int k = t; k < Threads * RaysEach; k += Threads)
        quick[static_cast<size_t>(k)] =
            Search(fast, rays[static_cast<size_t>(k)], fastStats[static_cast<size_t>(k)], own);
    });
  for (std::thread& thread : threads) thread.join();
  EXPECT_TRUE(fast.HierarchyBuilt());
  for (size_t k = 0; k < rays.size(); ++k) {
    EXPECT_EQ(quick[k].Count, plain[k].Count) << "ray " << k;
    EXPECT_EQ(quick[k].Selected, plain[k].Selected) << "ray " << k;
    EXPECT_EQ(quick[k].T, plain[k].T) << "ray " << k;
    EXPECT_TRUE(fastStats[k] == plainStats[k])
        << "ray " << k << ": hits " << fastStats[k].Hits << ", the plain scan's " << plainStats[k].Hits;
  }
}

// The index's own next-double steps against the library's, bit for bit: the
// signed zeros, the subnormals, the largest doubles, the infinities, NaN and
// random bit patterns.
TEST(NextDoubleTest, AsNextafter) {
  const double inf = std::numeric_limits<double>::infinity();
  const auto same = [](double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; };
  std::vector<double> values = {0.0,
                                -0.0,
                                std::numeric_limits<double>::denorm_min(),
                                -std::numeric_limits<double>::denorm_min(),
                                std::numeric_limits<double>::min(),
                                -std::numeric_limits<double>::min(),
                                std::numeric_limits<double>::max(),
                                -std::numeric_limits<double>::max(),
                                inf,
                                -inf,
                                1.0,
                                -1.0,
                                1e100,
                                -1e-300};
  std::mt19937_64 random(5);
  for (int i = 0; i < 100000; ++i) {
    const std::uint64_t bits = random();
    double v;
    std::memcpy(&v, &bits, sizeof v);
    if (!std::isnan(v)) values.push_back(v);
  }
  for (double v : values) {
    ASSERT_TRUE(same(NextUp(v), std::nextafter(v, inf))) << v;
    ASSERT_TRUE(same(NextDown(v), std::nextafter(v, -inf))) << v;
  }
  EXPECT_TRUE(std::isnan(NextUp(std::nan(""))));
}

}  // namespace
}  // namespace lumivex
