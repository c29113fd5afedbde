// Lumivex: the plane.
#include "geometry/plane.h"

namespace lumivex {

Plane::Plane(const Vector& normal, double distance) : UnitNormal(normal), Distance(distance) {
  HasDirection = Normalise(UnitNormal);
}

std::uint32_t Plane::Intersect(const Ray& ray, HitList*& list, TraceContext& context) {
  context.Stats.PlaneIntersects += 1;
  const double denom = Dot(UnitNormal, ray.Direction);
  if (denom == 0) return 0;  // parallel, or lying in the plane
  const double t = static_cast<double>(-(Real(Dot(UnitNormal, ray.Origin)) + Distance) / denom);
  if (t > HitEpsilon) {
    PushHit(*list, t, context);
    context.Stats.PlaneHits += 1;
    return 1;
  }
  return 0;
}

bool Plane::Normal(const Vector& /*point*/, Vector& normal) const {
  normal = UnitNormal;
  return true;
}

}  // namespace lumivex
