// Lumivex: the sphere.
#pragma once

#include "geometry/shape.h"

namespace lumivex {

// Holds a sphere together with its squared radius, which Intersect reads instead of Radius.
class Sphere final : public Shape {
 public:
  Sphere(const Vector& centre, double radius)
      : Centre(centre), Radius(radius), RadiusSquared(static_cast<double>(Real(Radius) * Radius)) {}

  std::uint32_t Intersect(const Ray& ray, HitList*& list, TraceContext& context) override;
  bool Normal(const Vector& point, Vector& normal) const override;

  Vector Centre;
  // Must stay declared before RadiusSquared, whose initialiser reads this member.
  double Radius;
  double RadiusSquared;
};

}  // namespace lumivex
