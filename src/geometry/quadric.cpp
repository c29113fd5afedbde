// Lumivex: the general quadric.
#include "geometry/quadric.h"

#include <atomic>
#include <cmath>
#include <cstring>

namespace lumivex {

// The terms of Intersect that depend on the ray's origin alone, for one
// quadric and one origin. Rays from one point share them: every eye ray, and
// a hit point's shadow rays and its reflected ray. Each value is exactly what
// Intersect would compute from the origin, so a cached one changes nothing.
struct OriginTerms {
  std::uint64_t serial = 0;  // 0: the entry is empty
  double origin[3];
  Real gx, gy, gz;  // half the gradient at the origin
  double c;         // the quadric's value at the origin
  std::uint64_t uses;
};

namespace {

double Twice(double v) { return static_cast<double>(2 * Real(v)); }

// Every quadric made gets a number of its own, never used again: a cache
// entry names its quadric by it, so a quadric made later at the address of a
// deleted one cannot take the deleted one's entries.
std::atomic<std::uint64_t> quadricsMade{0};

// Two entries for each of a run of quadrics, on each thread: the one used
// more stays (the eye, in practice), the other takes the latest point.
constexpr size_t CacheSlots = 64;
struct OriginCache {
  OriginTerms entries[CacheSlots][2];
};
thread_local OriginCache originCache;

bool SameOrigin(const OriginTerms& entry, std::uint64_t serial, const Vector& O) {
  // Bit for bit: -0 and +0 are different origins here.
  return entry.serial == serial && std::memcmp(entry.origin, &O, sizeof entry.origin) == 0;
}

}  // namespace

const OriginTerms& Quadric::TermsAt(const Vector& O) const {
  OriginTerms* pair = originCache.entries[serial % CacheSlots];
  for (int i = 0; i < 2; ++i)
    if (SameOrigin(pair[i], serial, O)) {
      ++pair[i].uses;
      return pair[i];
    }
  OriginTerms& entry = pair[0].uses < pair[1].uses ? pair[0] : pair[1];
  entry.serial = serial;
  std::memcpy(entry.origin, &O, sizeof entry.origin);
  entry.gx = A * Real(O.x) + B * Real(O.y) + C * Real(O.z) + D;
  entry.gy = B * Real(O.x) + E * Real(O.y) + F * Real(O.z) + G;
  entry.gz = C * Real(O.x) + F * Real(O.y) + H * Real(O.z) + I;
  entry.c = static_cast<double>((((A * Real(O.x) + TwoB * Real(O.y) + TwoC * Real(O.z) + TwoD) * O.x +
                                  (E * Real(O.y) + TwoF * Real(O.z) + TwoG) * O.y) +
                                 (H * Real(O.z) + TwoI) * O.z) +
                                J);
  entry.uses = 0;
  return entry;
}

Quadric::Quadric(double a, double b, double c, double d, double e, double f, double g, double h,
                 double i, double j)
    : A(a), B(b), C(c), D(d), E(e), F(f), G(g), H(h), I(i), J(j),
      TwoB(Twice(B)), TwoC(Twice(C)), TwoD(Twice(D)), TwoF(Twice(F)), TwoG(Twice(G)), TwoI(Twice(I)),
      serial(++quadricsMade) {}

std::uint32_t Quadric::Intersect(const Ray& ray, HitList*& list, TraceContext& context) {
  context.Stats.QuadricIntersects += 1;
  const Vector& O = ray.Origin;
  const Vector& V = ray.Direction;
  // O + tV substituted into Q gives a t^2 + 2 b t + c.
  const double a = static_cast<double>(((A * Real(V.x) + TwoB * Real(V.y) + TwoC * Real(V.z)) * V.x +
                                        (E * Real(V.y) + TwoF * Real(V.z)) * V.y) +
                                       (Real(V.z) * V.z) * H);
  const OriginTerms& terms = TermsAt(O);
  const double b = static_cast<double>((terms.gx * V.x + terms.gy * V.y) + terms.gz * V.z);
  const double c = terms.c;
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
