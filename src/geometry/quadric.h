// Lumivex: the general quadric
// A x^2 + 2B xy + 2C xz + 2D x + E y^2 + 2F yz + 2G y + H z^2 + 2I z + J = 0.
#pragma once

#include "geometry/shape.h"

namespace lumivex {

struct OriginTerms;

/// True only when the roots Intersect finds from a t^2 + 2 b t + c are
/// certainly none beyond HitEpsilon (no real root, or both behind the
/// origin); false when that cannot be told cheaply, not when there is a root.
bool CertainlyNoRoot(double a, double b, double c);

/// The coefficients are not changed after construction: a thread keeps the
/// terms of recent ray origins.
class Quadric final : public Shape {
 public:
  Quadric(double a, double b, double c, double d, double e, double f, double g, double h, double i, double j);

  std::uint32_t Intersect(const Ray& ray, HitList*& list, TraceContext& context) override;
  /// The unit gradient direction; false where the gradient vanishes.
  bool Normal(const Vector& point, Vector& normal) const override;

  double A, B, C, D, E, F, G, H, I, J;
  double TwoB, TwoC, TwoD, TwoF, TwoG, TwoI;

 private:
  /// This thread's terms for rays from O, computed when not kept.
  const OriginTerms& TermsAt(const Vector& O) const;

  std::uint64_t serial;
};

}  // namespace lumivex
