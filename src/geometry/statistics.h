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

/// One counter of Statistics: its name and where it is held.
struct Counter {
  const char* Name;
  double Statistics::*Member;
};

/// Every counter, in the order of the fields.
inline constexpr Counter Counters[] = {
    {"Rays", &Statistics::Rays},
    {"EyeRays", &Statistics::EyeRays},
    {"ReflectedRays", &Statistics::ReflectedRays},
    {"ShadowTests", &Statistics::ShadowTests},
    {"Intersects", &Statistics::Intersects},
    {"Hits", &Statistics::Hits},
    {"SphereIntersects", &Statistics::SphereIntersects},
    {"SphereHits", &Statistics::SphereHits},
    {"PlaneIntersects", &Statistics::PlaneIntersects},
    {"PlaneHits", &Statistics::PlaneHits},
    {"QuadricIntersects", &Statistics::QuadricIntersects},
    {"QuadricHits", &Statistics::QuadricHits},
};
static_assert(sizeof(Counters) / sizeof(Counters[0]) * sizeof(double) == sizeof(Statistics),
              "every field of Statistics is in Counters");

}  // namespace lumivex
