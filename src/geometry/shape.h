// Lumivex: the shape interface, hits and hit lists.
#pragma once

#include <cstdint>

#include "geometry/statistics.h"
#include "geometry/vector.h"
#include "platform/memory_pool.h"

namespace lumivex {

struct Surface;
class Shape;

/// A root becomes a hit only if it is strictly greater than this.
inline constexpr Real HitEpsilon = 1e-7L;

/// What the code tracing one ray works with: its own counters and its own
/// memory pool, so that several traces can run side by side.
struct TraceContext {
  Statistics& Stats;
  MemoryPool& Pool;
};

/// One intersection of a ray with a shape; lives in the trace's memory pool.
struct Hit {
  double T;
  bool Flag;
  Shape* ShapeLink;
  Hit* Next = nullptr;
};

/// A stack of hits, the one pushed last at the head.
struct HitList {
  Hit* Head = nullptr;

  void Push(Hit* hit) {
    hit->Next = Head;
    Head = hit;
  }
};

/// The abstract scene object.
class Shape {
 public:
  virtual ~Shape() = default;

  /// Pushes this shape's hits along the ray (beyond HitEpsilon, the far one
  /// first) onto the list that `list` designates, counts the test and
  /// returns the number of hits pushed. The object list's search may also
  /// make `list` designate another list.
  virtual std::uint32_t Intersect(const Ray& ray, HitList*& list, TraceContext& context) = 0;

  /// Writes the unit surface normal at a point this shape's Intersect gave.
  /// Returns false, leaving `normal` as it was, when the normal there has no
  /// direction (zero length). A shape that is only a search over other
  /// shapes has no surface of its own, hence no normal anywhere.
  virtual bool Normal(const Vector& /*point*/, Vector& /*normal*/) const { return false; }

  Shape* Next = nullptr;
  const Surface* SurfaceLink = nullptr;

 protected:
  /// Records a hit at t on this shape in the list.
  void PushHit(HitList& list, double t, TraceContext& context) {
    list.Push(context.Pool.Make<Hit>(Hit{t, false, this, nullptr}));
  }
};

}  // namespace lumivex
