// Lumivex: the general quadric.
#include "geometry/quadric.h"

#include <cmath>

namespace lumivex {
namespace {

double Twice(double v) { return static_cast<double>(2 * Real(v)); }

}  // namespace

Quadric::Quadric(double a, double b, double c, double d, double e, double f, double g, double h,
                 double i, double j)
    : A(a), B(b), C(c), D(d), E(e), F(f), G(g), H(h), I(i), J(j),
      TwoB(Twice(B)), TwoC(Twice(C)), TwoD(Twice(D)), TwoF(Twice(F)), TwoG(Twice(G)), TwoI(Twice(I)) {}

std::uint32_t Quadric::Intersect(const Ray& ray, HitList*& list, TraceContext& context) {
  context.Stats.QuadricIntersects += 1;
  const Vector& O = ray.Origin;
  const Vector& V = ray.Direction;
  // O + tV substituted into Q gives a t^2 + 2 b t + c.
  const double a = static_cast<double>(((A * Real(V.x) + TwoB * Real(V.y) + TwoC * Real(V.z)) * V.x +
                                        (E * Real(V.y) + TwoF * Real(V.z)) * V.y) +
                                       (Real(V.z) * V.z) * H);
  const double b = static_cast<double>(((A * Real(O.x) + B * Real(O.y) + C * Real(O.z) + D) * V.x +
                                        (B * Real(O.x) + E * Real(O.y) + F * Real(O.z) + G) * V.y) +
                                       (C * Real(O.x) + F * Real(O.y) + H * Real(O.z) + I) * V.z);
  const double c = static_cast<double>(
      (((A * Real(O.x) + TwoB * Real(O.y) + TwoC * Real(O.z) + TwoD) * O.x +
        (E * Real(O.y) + TwoF * Real(O.z) + TwoG) * O.y) +
       (H * Real(O.z) + TwoI) * O.z) +
      J);
  if (a == 0) {
    // Linear: one root, none at all when the ray runs along the surface.
    if (b == 0) return 0;
    const double t = static_cast<double>(-(c / (2 * Real(b))));
    if (!(t > HitEpsilon)) return 0;
    PushHit(*list, t, context);
    context.Stats.QuadricHits += 1;
    return 1;
  }
  const double p = static_cast<double>(-(b / Real(a)));
  const double q = static_cast<double>(c / Real(a));
  const double disc = static_cast<double>(Real(p) * p - q);
  if (disc < 0 || std::isnan(disc)) return 0;
  const double s = static_cast<double>(std::sqrt(Real(disc)));
  std::uint32_t count = 0;
  const double t1 = static_cast<double>(Real(p) + s);
  if (t1 > HitEpsilon) {
    PushHit(*list, t1, context);
    context.Stats.QuadricHits += 1;
    ++count;
  }
  const double t2 = static_cast<double>(Real(p) - s);
  if (t2 > HitEpsilon) {
    PushHit(*list, t2, context);
    ++count;
  }
  return count;
}

bool Quadric::Normal(const Vector& point, Vector& normal) const {
  const Real x = point.x, y = point.y, z = point.z;
  normal.x = static_cast<double>(((A * x + B * y) + C * z) + D);
  normal.y = static_cast<double>(((B * x + E * y) + F * z) + G);
  normal.z = static_cast<double>(((C * x + F * y) + H * z) + I);
  return Normalise(normal);
}

}  // namespace lumivex
