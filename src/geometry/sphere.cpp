// Lumivex: the sphere.
#include "geometry/sphere.h"

#include <cmath>

namespace lumivex {

// The quadratic has no leading coefficient, so the ray's direction must have unit length. With
// Centre 5 ahead and RadiusSquared 4, disc is 4 - 25 + 25 = 4, giving roots 7 and 3.
std::uint32_t Sphere::Intersect(const Ray& ray, HitList*& list, TraceContext& context) {
  context.Stats.SphereIntersects += 1;
  std::uint32_t count = 0;
  const Vector L = Sub(Centre, ray.Origin);
  const double LL = Dot(L, L);
  const double tca = Dot(L, ray.Direction);
  // The squared half-chord; a ray that only touches the sphere misses it.
  const double disc = static_cast<double>((Real(RadiusSquared) - LL) + Real(tca) * tca);
  // Written negated so that a NaN also counts as a miss.
  if (!(disc > 0)) return 0;
  const double s = static_cast<double>(real::sqrt(Real(disc)));
  const double t1 = static_cast<double>(Real(tca) + s);
  if (t1 > HitEpsilon) {
    PushHit(*list, t1, context);
    ++count;
  }
  // Pushed last, the nearer root becomes Head, the only hit ObjectList::Intersect compares. From
  // inside the sphere this root is negative and dropped.
  const double t2 = static_cast<double>(Real(tca) - s);
  if (t2 > HitEpsilon) {
    PushHit(*list, t2, context);
    ++count;
  }
  // Counts rays that hit, not roots.
  if (count > 0) context.Stats.SphereHits += 1;
  return count;
}

// Points outward even for hits from inside; false when point equals Centre.
bool Sphere::Normal(const Vector& point, Vector& normal) const {
  normal = Sub(point, Centre);
  return Normalise(normal);
}

}  // namespace lumivex
