// Lumivex: a sphere that a ray certainly meets twice beyond a distance,
// told in double arithmetic without running the sphere's exact test.
//
// A search that already holds a nearest hit needs of a sphere wholly beyond
// it only the counts its exact test would add: a test and a hit of the
// sphere, and two roots. This test says when that is certain; where its
// bound cannot decide, the exact test runs. docs/index-bounds.md (step 5b)
// derives the bounds.
#pragma once

#include <cmath>

namespace lumivex {

/// The rounding allowances of CertainlyHitsBeyond, in units of 2^-53.
inline constexpr double CertainDiscSlack = 64 * 0x1p-53;   // of the squared half-chord, relative to r^2 + |L|^2 + tca^2
inline constexpr double CertainAlongSlack = 32 * 0x1p-53;  // of the near root, relative to |L|_1 + beyond
inline constexpr double CertainSquareSlack =
    1 + 8 * 0x1p-53;  // between the near root's clearance and the half-chord, squared

/// True when Sphere::Intersect of a sphere of radius `radius` (either sign)
/// whose centre lies at (lx, ly, lz) from the ray's start, each the double
/// difference of centre and start, certainly reports two roots, both
/// strictly beyond `beyond`. For directions `d` with |d|^2 within 1e-14 of
/// 1, every value at most 1e100 in size and `beyond` at least the hit
/// epsilon (or +infinity, which nothing is beyond). Each step is one IEEE
/// double operation, in this order: the answer is the same on every build.
inline bool CertainlyHitsBeyond(double lx, double ly, double lz, const double d[3], double radius, double beyond) {
  const double tca = lx * d[0] + ly * d[1] + lz * d[2];
  const double LL = lx * lx + ly * ly + lz * lz;
  const double RR = radius * radius;
  const double tt = tca * tca;
  const double disc = (RR - LL) + tt;
  const double slack = CertainDiscSlack * ((RR + LL) + tt);
  // How far the centre's foot lies beyond `beyond`, less what the exact
  // test's tca and its near root's rounding may take from it.
  const double span = std::fabs(lx) + std::fabs(ly) + std::fabs(lz);
  const double clear = (tca - beyond) - CertainAlongSlack * (span + beyond);
  return disc - slack > 0 && clear > 0 && clear * clear >= (disc + slack) * CertainSquareSlack;
}

}  // namespace lumivex
