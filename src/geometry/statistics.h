// Lumivex: the twelve counters of a rendering.
#pragma once

namespace lumivex {

/// Counters of rays and intersection tests. Each is a double that only ever
/// grows by whole numbers, so sums of per-line counters are exact.
struct Statistics {
  double Rays = 0;
  double EyeRays = 0;
  double ReflectedRays = 0;
  double ShadowTests = 0;
  double Intersects = 0;
  double Hits = 0;
  double SphereIntersects = 0;
  double SphereHits = 0;
  double PlaneIntersects = 0;
  double PlaneHits = 0;
  double QuadricIntersects = 0;
  double QuadricHits = 0;

  /// Adds every counter of `other` to this one.
  void Accumulate(const Statistics& other);
  bool operator==(const Statistics&) const = default;
};

}  // namespace lumivex
