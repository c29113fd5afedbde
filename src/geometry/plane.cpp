// Lumivex: the plane.
#include "geometry/plane.h"

namespace lumivex {

namespace {

bool IsUnit(double c) { return c == 1 || c == -1; }

}  // namespace

Plane::Plane(const Vector& normal, double distance) : UnitNormal(normal), Distance(distance) {
  HasDirection = Normalise(UnitNormal);
  const Vector& n = UnitNormal;
  alongAxis = (IsUnit(n.x) && n.y == 0 && n.z == 0) || (n.x == 0 && IsUnit(n.y) && n.z == 0) ||
              (n.x == 0 && n.y == 0 && IsUnit(n.z));
}

// Along an axis, every product of the dot product (+-1 times a coordinate,
// +-0 times one) and every partial sum (a value plus zeros) is exact, in
// double as in long double, and both follow the same rules for the sign of
// a zero and for infinities and NaNs: the double sum is the long double one,
// bit for bit, without the rounding through memory.
inline double Plane::Along(const Vector& v) const {
  if (alongAxis) return (UnitNormal.x * v.x + UnitNormal.y * v.y) + UnitNormal.z * v.z;
  return Dot(UnitNormal, v);
}

std::uint32_t Plane::Intersect(const Ray& ray, HitList*& list, TraceContext& context) {
  context.Stats.PlaneIntersects += 1;
  const double denom = Along(ray.Direction);
  if (denom == 0) return 0;  // parallel, or lying in the plane
  const double t = static_cast<double>(-(Real(Along(ray.Origin)) + Distance) / denom);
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
