// Lumivex tests: what the shape, object-list and light tests share: a trace
// context of their own, hit lists read back as T values, counter comparisons.
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "geometry/shape.h"
#include "geometry/statistics.h"
#include "geometry/vector.h"
#include "platform/memory_pool.h"

namespace lumivex::testing {

/// The counters and the pool of one trace, as the renderer would give them.
struct TraceBench {
  Statistics Stats;
  MemoryPool Pool;
  TraceContext Context{Stats, Pool};
};

/// A hit that no shape makes (T = -1), put at the bottom of a list so that a
/// test sees what a shape pushed on top of it and that it left the rest alone.
inline Hit Sentinel() { return Hit{-1, false, nullptr, nullptr}; }

/// The T values of the hits above `bottom`, Head first. Fails the test if the
/// list does not end with `bottom` (or, without one, with no hit).
inline std::vector<double> HitsAbove(const HitList& list, const Hit* bottom = nullptr) {
  std::vector<double> ts;
  const Hit* h = list.Head;
  for (; h != nullptr && h != bottom; h = h->Next) ts.push_back(h->T);
  EXPECT_EQ(h, bottom) << "the hits below the new ones were lost";
  if (bottom != nullptr) {
    EXPECT_EQ(bottom->Next, nullptr);
  }
  return ts;
}

/// Every hit above `bottom` lies on `shape` and carries Flag false.
inline void ExpectHitsOn(const HitList& list, const Shape* shape, const Hit* bottom = nullptr) {
  for (const Hit* h = list.Head; h != nullptr && h != bottom; h = h->Next) {
    EXPECT_EQ(h->ShapeLink, shape) << "hit at T = " << h->T;
    EXPECT_FALSE(h->Flag) << "hit at T = " << h->T;
  }
}

/// Runs a concrete shape's Intersect on a list that already holds a marker
/// hit, checks what every concrete shape promises (the handle stays, the count
/// is the number of hits pushed, each lies on the shape, the marker is kept)
/// and returns the T values pushed, Head first.
inline std::vector<double> IntersectOnce(Shape& shape, const Ray& probe, TraceContext& context) {
  Hit bottom = Sentinel();
  HitList hits;
  hits.Push(&bottom);
  HitList* handle = &hits;
  const std::uint32_t count = shape.Intersect(probe, handle, context);
  EXPECT_EQ(handle, &hits) << "a shape never moves the handle";
  const std::vector<double> ts = HitsAbove(hits, &bottom);
  EXPECT_EQ(count, ts.size());
  ExpectHitsOn(hits, &shape, &bottom);
  return ts;
}

/// Equal counters, with every difference named when they are not.
inline ::testing::AssertionResult SameCounters(const Statistics& actual, const Statistics& expected) {
  std::ostringstream differences;
  for (const Counter& c : Counters)
    if (actual.*c.Member != expected.*c.Member)
      differences << ' ' << c.Name << " is " << actual.*c.Member << ", expected " << expected.*c.Member << ';';
  if (differences.str().empty()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "counters differ:" << differences.str();
}

/// The direction of v at unit length, as the renderer makes ray directions.
inline Vector Unit(Vector v) {
  Normalise(v);
  return v;
}

inline std::string Describe(const Vector& v) {
  std::ostringstream out;
  out.precision(17);
  out << '(' << v.x << ", " << v.y << ", " << v.z << ')';
  return out.str();
}

/// Component-wise exact equality, with both vectors shown on failure.
inline ::testing::AssertionResult SameVector(const Vector& actual, const Vector& expected) {
  if (actual.x == expected.x && actual.y == expected.y && actual.z == expected.z) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << Describe(actual) << " is not " << Describe(expected);
}

}  // namespace lumivex::testing
