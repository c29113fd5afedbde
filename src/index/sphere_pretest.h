// Lumivex: the pre-test of the indexed spheres: the ray with every bound
// widened by its margin, each sphere's ball, and the tests in double that
// pass over a sphere only when the exact test cannot report it hit.
// docs/index-bounds.md derives why the margins are wide enough; these are
// the quantities it names.
#pragma once

#include <cmath>
#include <cstdint>

#include "geometry/vector.h"
#include "index/bounds.h"
#include "numeric/real.h"

namespace lumivex {

// Every bound a ray is tested against is widened by its margin:
//   MarginPerDistance * farthest + MarginPerCoordinate * (largestRadius + |O|_1) + SmallestMargin
inline constexpr Real MarginPerDistance = 1e-6L;
inline constexpr Real MarginPerCoordinate = 1e-14L;
inline constexpr Real SmallestMargin = 1e-300L;
// Rays whose |D|^2 lies farther than this from 1 are tested against every
// sphere: the exact test's distance to the centre is a distance for unit
// directions only, and the margin covers the difference up to this far.
inline constexpr Real DirectionTolerance = 1e-14L;

// A sphere the ray starts at or outside of and leaves has no root beyond
// HitEpsilon; CertainlyMisses tells such spheres in double. Its bounds are
// derived beside it.
inline constexpr double MissRounding = 9 * 0x1p-53;  // of r^2 - |L|^2, relative to r^2 + |L|^2
inline constexpr double MissSlope = 0.78e-7;         // of the half-chord's excess over -tca
inline constexpr double MissFarthest = 3.4e8;        // |tca| at most this
inline constexpr double MissNearest = 1e-100;        // |tca| at least this: no value near underflow
inline constexpr double MissAlongSquared = 2.1e-27;  // tca^2 at least this times |L|^2

/// An indexed sphere as the pre-tests read it: its centre and |radius|,
/// close together in list order.
struct Ball {
  double x, y, z, radius;
};

/// The ball's box, made whenever it is needed, so that the index holds no
/// box for a sphere: a scene of many spheres then touches less new memory
/// before its first ray. One step outwards covers the rounding of each sum.
inline Bounds BoxOfBall(const Ball& b) {
  const double c[3] = {b.x, b.y, b.z};
  Bounds box;
  for (int a = 0; a < 3; ++a) {
    box.Low[a] = DoubleBelow(Real(c[a]) - b.radius);
    box.High[a] = DoubleAbove(Real(c[a]) + b.radius);
  }
  return box;
}

/// The ray as the box and sphere pre-tests use it: every bound widened by
/// `margin` (docs/index-bounds.md derives why that never skips a sphere the
/// exact test reports hit).
struct PretestRay {
  double o[3] = {};
  double d[3] = {};
  bool axisAligned = false;  ///< some direction component is exactly 0: the grid cannot walk it
  double margin = 0;
  SlabRay widened;  ///< the start moved ahead by the margin for near sides, back for far sides

  bool MayMeet(const Bounds& box) const { return widened.Meets(box, margin); }
};

/// True when |D|^2, summed in long double, lies within DirectionTolerance of
/// 1. Summed in double it is within 3.1 units in the last place of 1 of the
/// long double sum for the directions this decides (|D|^2 near 1), so a
/// double sum within half the tolerance answers alone, and only the others
/// are summed again in long double.
inline bool NearUnitLength(const Vector& D) {
  const double quick = D.x * D.x + D.y * D.y + D.z * D.z;
  if (std::fabs(quick - 1) <= 0.5e-14) return true;
  const Real dd = Real(D.x) * D.x + Real(D.y) * D.y + Real(D.z) * D.z;
  return real::fabs(dd - 1) <= DirectionTolerance;
}

/// The ray's margin: at least
///   MarginPerDistance * farthest + MarginPerCoordinate * (largestRadius + |O|_1) + SmallestMargin,
/// farthest = |O - centre| + halfDiagonal, which bounds how far any centre
/// lies from the start (docs/index-bounds.md, step 4), for the spheres whose
/// boxes lie in the box of that centre and half-diagonal.
//
// Summed in doubles, each of the dozen steps off by at most half a unit in
// the last place, and the sum taken 2^-40 of itself larger, which covers
// them all; the constants as doubles are within half a unit of their long
// double values.
inline double Margin(const double o[3], const double centre[3], double halfDiagonal, double largestRadius) {
  double toCentre = 0;
  for (int a = 0; a < 3; ++a) toCentre += (o[a] - centre[a]) * (o[a] - centre[a]);
  const double farthest = std::sqrt(toCentre) + halfDiagonal;
  // The coordinate term covers the rounding of the start moved by the margin.
  const double start = std::fabs(o[0]) + std::fabs(o[1]) + std::fabs(o[2]);
  const double sum = static_cast<double>(MarginPerDistance) * farthest +
                     static_cast<double>(MarginPerCoordinate) * (largestRadius + start) +
                     static_cast<double>(SmallestMargin);
  return DoubleAbove(sum + sum * 0x1p-40);
}

/// The ray's distance from the centre against the widened radius, and the
/// far end of that stretch against the ray's start: false only when the
/// exact test cannot report the sphere hit.
inline bool MayHit(const Ball& b, const PretestRay& slab) {
  const double lx = b.x - slab.o[0], ly = b.y - slab.o[1], lz = b.z - slab.o[2];
  const double tca = lx * slab.d[0] + ly * slab.d[1] + lz * slab.d[2];
  const double LL = lx * lx + ly * ly + lz * lz;
  const double reach = b.radius + slab.margin;
  return tca + reach >= -slab.margin && LL - tca * tca <= reach * reach;
}

/// MayHit of two balls side by side, lane by lane the same operations in
/// the same order, so each answer is MayHit's; bit 0 for `a`, bit 1 for `b`.
inline unsigned MayHitPair(const Ball& a, const Ball& b, const PretestRay& slab) {
  using Pair = double __attribute__((vector_size(16)));
  const Pair lx = Pair{a.x, b.x} - slab.o[0], ly = Pair{a.y, b.y} - slab.o[1], lz = Pair{a.z, b.z} - slab.o[2];
  const Pair tca = lx * slab.d[0] + ly * slab.d[1] + lz * slab.d[2];
  const Pair LL = lx * lx + ly * ly + lz * lz;
  const Pair reach = Pair{a.radius, b.radius} + slab.margin;
  const auto may = (tca + reach >= -slab.margin) & (LL - tca * tca <= reach * reach);
  return (may[0] != 0 ? 1u : 0u) | (may[1] != 0 ? 2u : 0u);
}

/// True when the exact test certainly reports the sphere missed: the ray runs
/// away from its centre (tca < 0) from a start on the sphere or outside it,
/// or so little inside that the far root stays below HitEpsilon. Only rays
/// the index culls come here (|D|^2 within 1e-14 of 1, moderate start and
/// sphere).
//
// With u = 2^-53, the exact test's stored tca (T), |L|^2 and r^2
// against the doubles here (tF, lF, rF, from the same L):
//   |T - tF| <= 4.02u sqrt(|L|^2), at most |tF| / 100 as tF^2 >= 2.1e-27 lF;
//   X = (r^2 - |L|^2) + the rounding of the disc <= (rF - lF) + 7.2u (rF + lF),
//   and the sum as computed below is at most 0.78e-7 |tF| (1 + 3.1u), so
//   X <= 0.8e-7 |T|;
//   so s <= (|T| + max(X, 0) / (2 |T|)) (1 + 1.01u), and the far root
//   t1 = T + s <= 0.4e-7 + 1.01u |T| (1 + ...) <= 0.8e-7 < HitEpsilon, as
//   |T| <= 1.01 * 3.4e8; the near root is below it.
// |tF| >= 1e-100 keeps every quantity that decides far from underflow,
// where the errors are absolute: those add some 1e-323, below the slack.
inline bool CertainlyMisses(const Ball& b, const PretestRay& slab) {
  const double lx = b.x - slab.o[0], ly = b.y - slab.o[1], lz = b.z - slab.o[2];
  const double tca = lx * slab.d[0] + ly * slab.d[1] + lz * slab.d[2];
  if (!(tca <= -MissNearest && tca >= -MissFarthest)) return false;
  const double LL = lx * lx + ly * ly + lz * lz;
  if (!(tca * tca >= MissAlongSquared * LL)) return false;
  const double RR = b.radius * b.radius;
  return (RR - LL) + MissRounding * (RR + LL) <= MissSlope * -tca;
}

}  // namespace lumivex
