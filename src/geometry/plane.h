// Lumivex: the plane UnitNormal . P + Distance = 0, hit from either side.
#pragma once

#include "geometry/shape.h"

namespace lumivex {

class Plane final : public Shape {
 public:
  /// The normal is normalised here; a normal of length 0 leaves HasDirection false.
  Plane(const Vector& normal, double distance);

  std::uint32_t Intersect(const Ray& ray, HitList*& list, TraceContext& context) override;
  bool Normal(const Vector& point, Vector& normal) const override;

  Vector UnitNormal;
  double Distance;
  bool HasDirection;

 private:
  /// UnitNormal . v, for the two dot products of a ray.
  double Along(const Vector& v) const;

  bool alongAxis = false;  // UnitNormal is +-1 on one axis and +-0 on the others
};

}  // namespace lumivex
