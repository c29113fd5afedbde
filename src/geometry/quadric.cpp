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
  std::uint64_t origin[3];   // the origin's coordinates, bit for bit
  Real gx, gy, gz;           // half the gradient at the origin
  double c;                  // the quadric's value at the origin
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
  std::uint64_t bits[3];
  static_assert(sizeof bits == sizeof O, "a vector is its three coordinates");
  std::memcpy(bits, &O, sizeof bits);
  return entry.serial == serial && std::memcmp(entry.origin, bits, sizeof bits) == 0;
}

}  // namespace

bool CertainlyNoRoot(double a, double b, double c) {
  // Outside these magnitudes a product below could overflow or lose bits
  // to underflow, and the relative bounds would not hold.
  constexpr double Large = 0x1p400, Small = 0x1p-400;
  const auto inRange = [](double v) { return v == 0 || (std::fabs(v) >= Small && std::fabs(v) <= Large); };
  if (!inRange(a) || !inRange(b) || !inRange(c)) return false;  // NaN fails here too
  const double bb = b * b;
  const double ca = c * a;
  // Intersect finds p = -b/a and q = c/a each within a relative 2^-52.9 of
  // the exact quotient (rounded to 64 bits, then to 53), p p within 2^-64
  // and the discriminant and the root within one more such rounding each;
  // bb and ca are within 2^-53 of b^2 and c a. So, with u = 2^-53:
  //
  // 1. ca > bb (1 + 2^-40): then q exceeds the 64-bit p p by far more than
  //    the few u of all these errors together, and the discriminant is
  //    negative: no root.
  if (ca > bb * (1 + 0x1p-40)) return true;
  // 2. a, b and c of one sign (p < 0, q > 0) and ca > bb 2^-46: then q
  //    exceeds p^2 2^-47, the discriminant is below p^2 (1 - 2^-47 + 4u) =
  //    p^2 (1 - 60 u), its square root below |p| (1 - 30 u) even after two
  //    roundings, and p + s < 0: both roots lie behind the origin.
  const bool oneSign = (a > 0 && b > 0 && c > 0) || (a < 0 && b < 0 && c < 0);
  return oneSign && ca > bb * 0x1p-46;
}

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

Quadric::Quadric(double a, double b, double c, double d, double e, double f, double g, double h, double i, double j)
    : A(a),
      B(b),
      C(c),
      D(d),
      E(e),
      F(f),
      G(g),
      H(h),
      I(i),
      J(j),
      TwoB(Twice(B)),
      TwoC(Twice(C)),
      TwoD(Twice(D)),
      TwoF(Twice(F)),
      TwoG(Twice(G)),
      TwoI(Twice(I)),
      serial(++quadricsMade) {}

std::uint32_t Quadric::Intersect(const Ray& ray, HitList*& list, TraceContext& context) {
  context.Stats.QuadricIntersects += 1;
  const Vector& O = ray.Origin;
  const Vector& V = ray.Direction;
  // O + tV substituted into Q gives a t^2 + 2 b t + c.
  const double a = static_cast<double>(
      ((A * Real(V.x) + TwoB * Real(V.y) + TwoC * Real(V.z)) * V.x + (E * Real(V.y) + TwoF * Real(V.z)) * V.y) +
      (Real(V.z) * V.z) * H);
  const OriginTerms& terms = TermsAt(O);
  const double b = static_cast<double>((terms.gx * V.x + terms.gy * V.y) + terms.gz * V.z);
  const double c = terms.c;
  // Most quadrics lie wholly beside or behind most rays; those are told in
  // double, and only the rest take the divisions and the square root.
  if (CertainlyNoRoot(a, b, c)) return 0;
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
  const double s = static_cast<double>(real::sqrt(Real(disc)));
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
