// Lumivex: the counters of a rendering.
#include "geometry/statistics.h"

namespace lumivex {

void Statistics::Accumulate(const Statistics& o) {
  Rays += o.Rays;
  EyeRays += o.EyeRays;
  ReflectedRays += o.ReflectedRays;
  ShadowTests += o.ShadowTests;
  Intersects += o.Intersects;
  Hits += o.Hits;
  SphereIntersects += o.SphereIntersects;
  SphereHits += o.SphereHits;
  PlaneIntersects += o.PlaneIntersects;
  PlaneHits += o.PlaneHits;
  QuadricIntersects += o.QuadricIntersects;
  QuadricHits += o.QuadricHits;
}

}  // namespace lumivex
