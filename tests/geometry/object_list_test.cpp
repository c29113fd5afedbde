// Lumivex: the object list: membership, the nearest-hit search, its counters,
// and that a search takes nothing from the heap.
#include "geometry/object_list.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "geometry/plane.h"
#include "geometry/quadric.h"
#include "geometry/sphere.h"
#include "geometry_fixture.h"
#include "heap_counter.h"
#include "shared_cases.h"
#include "world/scene_state.h"

namespace lumivex {
namespace {

using testing::HitsAbove;
using testing::SameCounters;
using testing::SameVector;
using testing::TraceBench;

/// Along +z from (0, 0, -5): the unit sphere at the origin is hit at 4 and 6.
const Ray AlongZ{{0, 0, -5}, {0, 0, 1}};

Shape* UnitSphere() { return new Sphere({0, 0, 0}, 1); }
/// The plane z = -1, hit by AlongZ at 4, the same T as the sphere's near hit.
Shape* PlaneAtSphereFront() { return new Plane({0, 0, 1}, 1); }
/// The plane z = t, hit by a ray from the origin along +z at exactly t.
Shape* PlaneAcrossZAt(double t) { return new Plane({0, 0, 1}, -t); }

TEST(ObjectListTest, EmptyListAnswersNoHitAndCountsNothing) {
  TraceBench bench;
  ObjectList list;
  HitList caller;
  HitList* handle = &caller;

  EXPECT_EQ(list.Intersect(AlongZ, handle, bench.Context), 0u);
  EXPECT_EQ(handle, &caller);
  EXPECT_EQ(caller.Head, nullptr);
  EXPECT_TRUE(SameCounters(bench.Stats, {}));
}

// The list is a search over shapes, with no surface of its own.
TEST(ObjectListTest, HasNoNormalAndLeavesTheCallersVectorAlone) {
  ObjectList list;
  list.AddShape(std::unique_ptr<Shape>(UnitSphere()), nullptr);
  Vector normal{7, 8, 9};
  EXPECT_FALSE(list.Normal({0, 0, -1}, normal));
  EXPECT_TRUE(SameVector(normal, {7, 8, 9}));
}

TEST(ObjectListTest, AddShapePutsTheNewestFirstAndLinksItsSurface) {
  ObjectList list;
  const Surface f1, f2;
  Shape* s1 = UnitSphere();
  Shape* s2 = PlaneAtSphereFront();
  list.AddShape(std::unique_ptr<Shape>(s1), &f1);
  list.AddShape(std::unique_ptr<Shape>(s2), &f2);

  EXPECT_EQ(list.First(), s2);
  EXPECT_EQ(s2->Next, s1);
  EXPECT_EQ(s1->Next, nullptr);
  EXPECT_EQ(s1->SurfaceLink, &f1);
  EXPECT_EQ(s2->SurfaceLink, &f2);
}

// The sphere's two hits and the plane's one all count, the sphere's list is
// the one handed back, and the caller's own list is left as it was.
TEST(ObjectListTest, SphereBeforePlaneGivesThreeHitsAndTheSphereList) {
  for (const bool sphereFirst : {true, false}) {
    SCOPED_TRACE(sphereFirst ? "sphere added first" : "plane added first");
    TraceBench bench;
    ObjectList list;
    Shape* sphere = UnitSphere();
    Shape* plane = PlaneAcrossZAt(5);  // behind the sphere, hit at T = 10
    list.AddShape(std::unique_ptr<Shape>(sphereFirst ? sphere : plane), nullptr);
    list.AddShape(std::unique_ptr<Shape>(sphereFirst ? plane : sphere), nullptr);
    Hit bottom = testing::Sentinel();
    HitList caller;
    caller.Push(&bottom);
    HitList* handle = &caller;

    EXPECT_EQ(list.Intersect(AlongZ, handle, bench.Context), 3u);

    ASSERT_NE(handle, &caller);
    EXPECT_EQ(HitsAbove(*handle), (std::vector<double>{4, 6}));
    EXPECT_EQ(handle->Head->ShapeLink, sphere);
    EXPECT_EQ(HitsAbove(caller, &bottom), std::vector<double>{});
    EXPECT_TRUE(SameCounters(
        bench.Stats,
        {.Intersects = 2, .Hits = 2, .SphereIntersects = 1, .SphereHits = 1, .PlaneIntersects = 1, .PlaneHits = 1}));
  }
}

TEST(ObjectListTest, MissLeavesTheHandleOnTheCallersList) {
  TraceBench bench;
  ObjectList list;
  list.AddShape(std::unique_ptr<Shape>(UnitSphere()), nullptr);
  list.AddShape(std::unique_ptr<Shape>(PlaneAtSphereFront()), nullptr);
  Hit bottom = testing::Sentinel();
  HitList caller;
  caller.Push(&bottom);
  HitList* handle = &caller;

  const Ray sideways{{0, 3, -5}, {1, 0, 0}};  // parallel to the plane, above the sphere
  EXPECT_EQ(list.Intersect(sideways, handle, bench.Context), 0u);

  EXPECT_EQ(handle, &caller);
  EXPECT_EQ(HitsAbove(caller, &bottom), std::vector<double>{});
  EXPECT_TRUE(SameCounters(bench.Stats, {.Intersects = 2, .SphereIntersects = 1, .PlaneIntersects = 1}));
}

struct TieCase {
  const char* Name;
  Shape* (*AddedFirst)();
  Shape* (*AddedLast)();
};

void PrintTo(const TieCase& c, std::ostream* out) { *out << c.Name; }

class ObjectListTieTest : public ::testing::TestWithParam<TieCase> {};

TEST_P(ObjectListTieTest, ShapeAddedLastWinsAnEqualDistance) {
  TraceBench bench;
  ObjectList list;
  Shape* first = GetParam().AddedFirst();
  Shape* last = GetParam().AddedLast();
  list.AddShape(std::unique_ptr<Shape>(first), nullptr);
  list.AddShape(std::unique_ptr<Shape>(last), nullptr);
  HitList caller;
  HitList* handle = &caller;

  ASSERT_NE(list.Intersect(AlongZ, handle, bench.Context), 0u);
  ASSERT_NE(handle, &caller);
  EXPECT_EQ(handle->Head->T, 4);
  EXPECT_EQ(handle->Head->ShapeLink, last);
}

INSTANTIATE_TEST_SUITE_P(Pairs, ObjectListTieTest,
                         ::testing::Values(TieCase{"TwoSpheres", UnitSphere, UnitSphere},
                                           TieCase{"SphereThenPlane", UnitSphere, PlaneAtSphereFront},
                                           TieCase{"PlaneThenSphere", PlaneAtSphereFront, UnitSphere}),
                         testing::CaseName);

/// A shape that records the order in which it is searched and its destruction.
class RecordingShape final : public Shape {
 public:
  RecordingShape(int number, std::vector<int>& search_order, int& destroyed_count)
      : id(number), searched(search_order), destroyed(destroyed_count) {}
  ~RecordingShape() override { ++destroyed; }

  std::uint32_t Intersect(const Ray&, HitList*&, TraceContext&) override {
    searched.push_back(id);
    return 0;
  }

 private:
  int id;
  std::vector<int>& searched;
  int& destroyed;
};

TEST(ObjectListTest, SearchVisitsEveryMemberNewestFirst) {
  TraceBench bench;
  std::vector<int> searched;
  int destroyed = 0;
  ObjectList list;
  for (int id = 1; id <= 3; ++id) list.AddShape(std::make_unique<RecordingShape>(id, searched, destroyed), nullptr);
  HitList caller;
  HitList* handle = &caller;

  EXPECT_EQ(list.Intersect(AlongZ, handle, bench.Context), 0u);
  EXPECT_EQ(searched, (std::vector<int>{3, 2, 1}));
  EXPECT_EQ(bench.Stats.Intersects, 3);
}

TEST(ObjectListTest, DoneDestroysEveryMemberAndLeavesTheListEmpty) {
  std::vector<int> searched;
  int destroyed = 0;
  ObjectList list;
  for (int id = 1; id <= 3; ++id) list.AddShape(std::make_unique<RecordingShape>(id, searched, destroyed), nullptr);

  list.Done();
  EXPECT_EQ(destroyed, 3);
  EXPECT_EQ(list.First(), nullptr);
  list.Done();  // an empty list has nothing left to destroy
  EXPECT_EQ(destroyed, 3);
}

TEST(ObjectListTest, DestroyingTheListDestroysItsMembers) {
  std::vector<int> searched;
  int destroyed = 0;
  {
    ObjectList list;
    for (int id = 1; id <= 3; ++id) list.AddShape(std::make_unique<RecordingShape>(id, searched, destroyed), nullptr);
  }
  EXPECT_EQ(destroyed, 3);
}

// Shapes made in the list's own storage, thousands of them over many blocks
// and among shapes added from the heap: each keeps its own values, the chain
// holds them all newest first, and Done gives everything back (the leak
// check of the sanitized build sees it).
TEST(ObjectListTest, ShapesMadeInTheListsStorageKeepTheirValues) {
  Surface surface;
  ObjectList list;
  std::vector<const Shape*> added;
  for (int i = 0; i < 3000; ++i) {
    if (i % 500 == 0) {
      list.AddShape(std::make_unique<Plane>(Vector{0, 1, 0}, i), &surface);
    } else if (i % 7 == 0) {
      list.Add(list.Make<Quadric>(1, 0, 0, 0, 1, 0, 0, 1, 0, -i), &surface);
    } else {
      list.Add(list.Make<Sphere>(Vector{double(i), -double(i), 0.5 * i}, 1 + i), &surface);
    }
    added.push_back(list.First());
  }
  int i = 2999;
  for (const Shape* m = list.First(); m != nullptr; m = m->Next, --i) {
    ASSERT_GE(i, 0);
    EXPECT_EQ(m, added[static_cast<size_t>(i)]);
    EXPECT_EQ(m->SurfaceLink, &surface);
    if (const auto* sphere = dynamic_cast<const Sphere*>(m)) {
      EXPECT_EQ(sphere->Centre.x, i);
      EXPECT_EQ(sphere->Centre.y, -i);
      EXPECT_EQ(sphere->Radius, 1 + i) << "sphere " << i;
    } else if (const auto* quadric = dynamic_cast<const Quadric*>(m)) {
      EXPECT_EQ(quadric->J, -i) << "quadric " << i;
    } else {
      EXPECT_EQ(dynamic_cast<const Plane*>(m)->Distance, i) << "plane " << i;
    }
  }
  EXPECT_EQ(i, -1);
  list.Done();
  EXPECT_EQ(list.First(), nullptr);
  list.Add(list.Make<Sphere>(Vector{1, 2, 3}, 4), &surface);  // the list takes shapes again after Done
  EXPECT_EQ(dynamic_cast<const Sphere*>(list.First())->Radius, 4);
}

// A member's hits at NearestLimit or farther are counted by the member and
// by Hits, but never selected; with nothing else hit the search answers 0
// and leaves the handle alone.
struct FarCase {
  const char* Name;
  Shape* (*Make)();
  Ray Probe;
  Statistics Expected;
};

void PrintTo(const FarCase& c, std::ostream* out) { *out << c.Name; }

class ObjectListFarHitTest : public ::testing::TestWithParam<FarCase> {};

TEST_P(ObjectListFarHitTest, IsNeverSelected) {
  const FarCase& c = GetParam();
  TraceBench bench;
  ObjectList list;
  list.AddShape(std::unique_ptr<Shape>(c.Make()), nullptr);
  HitList caller;
  HitList* handle = &caller;

  EXPECT_EQ(list.Intersect(c.Probe, handle, bench.Context), 0u);
  EXPECT_EQ(handle, &caller);
  EXPECT_EQ(caller.Head, nullptr);
  EXPECT_TRUE(SameCounters(bench.Stats, c.Expected));
}

INSTANTIATE_TEST_SUITE_P(Members, ObjectListFarHitTest,
                         ::testing::Values(
                             // denom = -1e-39: the plane y = -1 is met at T = 1e39.
                             FarCase{"NearlyParallelPlane",
                                     []() -> Shape* {
                                       return new Plane({0, 1, 0}, 1);
                                     },
                                     {{0, 0, 0}, {1, -1e-39, 0}},
                                     {.Intersects = 1, .Hits = 1, .PlaneIntersects = 1, .PlaneHits = 1}},
                             // Hits near T = 1e39 and 3e39.
                             FarCase{"DistantSphere",
                                     []() -> Shape* {
                                       return new Sphere({0, 0, 2e39}, 1e39);
                                     },
                                     {{0, 0, 0}, {0, 0, 1}},
                                     {.Intersects = 1, .Hits = 1, .SphereIntersects = 1, .SphereHits = 1}}),
                         testing::CaseName);

/// The doubles on either side of NearestLimit (which lies between two of them).
double LastBelowLimit() {
  double t = static_cast<double>(NearestLimit);
  return t < NearestLimit ? t : std::nextafter(t, 0.0);
}

TEST(ObjectListTest, OnlyHitsBelowTheLimitAreSelected) {
  const double below = LastBelowLimit();
  const double atOrAbove = std::nextafter(below, std::numeric_limits<double>::infinity());
  ASSERT_GE(atOrAbove, NearestLimit);
  const Ray up{{0, 0, 0}, {0, 0, 1}};
  for (const auto& [t, selected] : {std::pair{below, true}, std::pair{atOrAbove, false}}) {
    SCOPED_TRACE(::testing::Message() << "plane hit at T = " << t);
    TraceBench bench;
    ObjectList list;
    list.AddShape(std::unique_ptr<Shape>(PlaneAcrossZAt(t)), nullptr);
    HitList caller;
    HitList* handle = &caller;

    EXPECT_EQ(list.Intersect(up, handle, bench.Context), selected ? 1u : 0u);
    EXPECT_EQ(handle != &caller, selected);
    if (selected && handle != &caller) {
      EXPECT_EQ(handle->Head->T, t);
    }
  }
}

TEST(ObjectListTest, FarHitsStillAddToTheCountBesideANearOne) {
  TraceBench bench;
  ObjectList list;
  Shape* sphere = UnitSphere();
  list.AddShape(std::unique_ptr<Shape>(sphere), nullptr);
  list.AddShape(std::unique_ptr<Shape>(PlaneAcrossZAt(1e39)), nullptr);  // met first, at T = 1e39 + 5
  HitList caller;
  HitList* handle = &caller;

  EXPECT_EQ(list.Intersect(AlongZ, handle, bench.Context), 3u);
  ASSERT_NE(handle, &caller);
  EXPECT_EQ(handle->Head->ShapeLink, sphere);
  EXPECT_EQ(handle->Head->T, 4);
}

// 128 spheres around one centre give 256 hits, which an 8-bit count would read as 0.
TEST(ObjectListTest, CountIsNotCutToEightBits) {
  TraceBench bench;
  ObjectList list;
  Shape* largest = nullptr;
  for (int r = 1; r <= 128; ++r) list.AddShape(std::unique_ptr<Shape>(largest = new Sphere({0, 0, 0}, r)), nullptr);
  HitList caller;
  HitList* handle = &caller;

  EXPECT_EQ(list.Intersect({{0, 0, -1000}, {0, 0, 1}}, handle, bench.Context), 256u);
  ASSERT_NE(handle, &caller);
  EXPECT_EQ(handle->Head->T, 872);
  EXPECT_EQ(handle->Head->ShapeLink, largest);
  EXPECT_TRUE(SameCounters(bench.Stats, {.Intersects = 128, .Hits = 128, .SphereIntersects = 128, .SphereHits = 128}));
}

/// A scene of every kind of shape and random rays through it, from a fixed seed.
class MixedScene : public ::testing::Test {
 protected:
  static constexpr unsigned Seed = 20240611;
  static constexpr int RayCount = 3000;

  void SetUp() override {
    std::mt19937 random(Seed);
    std::uniform_real_distribution<double> coordinate(-5, 5), radius(0.5, 2);
    for (int i = 0; i < 8; ++i)
      Add(new Sphere({coordinate(random), coordinate(random), coordinate(random)}, radius(random)));
    for (int i = 0; i < 3; ++i)
      Add(new Plane({coordinate(random), coordinate(random), coordinate(random)}, coordinate(random)));
    Add(new Quadric(1, 0, 0, 0, 1, 0, 0, 0, 0, -1));      // cylinder around z
    Add(new Quadric(1, 0, 0, 0, 1, 0, 0, 0, -0.5, 0));    // paraboloid
    Add(new Quadric(1, 0, 0, 0, 1, 0, 0, -1, 0, 0));      // cone
    Add(new Quadric(0, 0.5, 0, 0, 0, 0, 0, 0, -0.5, 0));  // saddle
    Add(new Quadric(1, 0, 0, 0, 1, 0, 0, 0, 0, -4));      // wider cylinder: a = b = 0 along z
    Add(new Sphere({0, 0, 0}, 0));                        // radius 0: hit almost never
  }

  void Add(Shape* shape) {
    list.AddShape(std::unique_ptr<Shape>(shape), nullptr);
    ++members;
  }

  std::vector<Ray> RandomRays() const {
    std::mt19937 random(Seed + 1);
    std::uniform_real_distribution<double> coordinate(-8, 8), component(-1, 1);
    std::vector<Ray> rays;
    while (rays.size() < static_cast<size_t>(RayCount)) {
      Vector d{component(random), component(random), component(random)};
      if (Length(d) < 0.1) continue;
      // Every tenth ray runs along z, where the quadrics' linear cases live.
      if (rays.size() % 10 == 0) d = {0, 0, d.z < 0 ? -1.0 : 1.0};
      rays.push_back({{coordinate(random), coordinate(random), coordinate(random)}, testing::Unit(d)});
    }
    return rays;
  }

  ObjectList list;
  int members = 0;
};

/// What the search must answer, worked out member by member.
struct Expected {
  std::uint32_t Total = 0;
  const Shape* Nearest = nullptr;
  double T = 0;
};

Expected SearchMemberByMember(const ObjectList& list, const Ray& ray) {
  TraceBench bench;
  Expected e;
  for (Shape* m = list.First(); m != nullptr; m = m->Next) {
    HitList own;
    HitList* handle = &own;
    e.Total += m->Intersect(ray, handle, bench.Context);
    if (own.Head != nullptr && own.Head->T < (e.Nearest ? e.T : NearestLimit)) {
      e.Nearest = m;
      e.T = own.Head->T;
    }
  }
  if (e.Nearest == nullptr) e.Total = 0;
  return e;
}

TEST_F(MixedScene, CountersAddUpAndTheNearestMemberHeadIsSelected) {
  SCOPED_TRACE(::testing::Message() << "random seed " << Seed);
  TraceBench bench;
  int index = 0;
  for (const Ray& ray : RandomRays()) {
    SCOPED_TRACE(::testing::Message() << "ray " << index++ << " from " << testing::Describe(ray.Origin) << " along "
                                      << testing::Describe(ray.Direction));
    const MemoryPool::Mark mark = bench.Pool.Current();
    const double before = bench.Stats.Intersects;
    HitList caller;
    HitList* handle = &caller;

    const std::uint32_t count = list.Intersect(ray, handle, bench.Context);

    const Statistics& s = bench.Stats;
    ASSERT_EQ(s.Intersects, s.SphereIntersects + s.PlaneIntersects + s.QuadricIntersects);
    ASSERT_EQ(s.Hits, s.SphereHits + s.PlaneHits + s.QuadricHits);
    ASSERT_EQ(s.Intersects - before, members);
    const Expected e = SearchMemberByMember(list, ray);
    ASSERT_EQ(count, e.Total);
    if (e.Nearest == nullptr) {
      ASSERT_EQ(handle, &caller);
    } else {
      ASSERT_NE(handle, &caller);
      ASSERT_EQ(handle->Head->T, e.T);
      ASSERT_EQ(handle->Head->ShapeLink, e.Nearest);
    }
    bench.Pool.Release(mark);
  }
  // The rays must have met the scene often enough for the checks to mean something.
  EXPECT_GT(bench.Stats.Hits, RayCount);
}

TEST_F(MixedScene, SearchTakesNothingFromTheHeap) {
  const std::vector<Ray> rays = RandomRays();
  TraceBench bench;
  const MemoryPool::Mark start = bench.Pool.Current();
  auto trace = [&](const Ray& ray) {
    HitList caller;
    HitList* handle = &caller;
    const std::uint32_t count = list.Intersect(ray, handle, bench.Context);
    bench.Pool.Release(start);
    return count;
  };
  trace(rays[0]);  // the pool takes its first chunk here
  const size_t chunks = bench.Pool.ChunkCount();

  std::uint32_t hits = 0;
  long allocations = 0;
  {
    const testing::HeapAllocationCount counted;
    for (const Ray& ray : rays) hits += trace(ray);
    allocations = counted.Count();
  }

  EXPECT_EQ(allocations, 0);
  EXPECT_EQ(bench.Pool.ChunkCount(), chunks);
  EXPECT_GT(hits, 0u);
}

}  // namespace
}  // namespace lumivex
