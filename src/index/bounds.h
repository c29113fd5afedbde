// Lumivex: axis-aligned bounds and the slab test of a ray against them.
#pragma once

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include "numeric/real.h"

namespace lumivex {

/// The next double above x, as std::nextafter(x, +infinity) gives it, without
/// the library call (the index takes six for every sphere it bounds).
inline double NextUp(double x) {
  if (!std::isfinite(x)) return std::nextafter(x, std::numeric_limits<double>::infinity());
  if (x == 0) return std::numeric_limits<double>::denorm_min();
  // Neighbouring doubles of one sign have neighbouring bit patterns: up is
  // away from zero for a positive x, towards it for a negative one.
  const auto bits = std::bit_cast<std::uint64_t>(x);
  return std::bit_cast<double>(x > 0 ? bits + 1 : bits - 1);
}

/// The next double below x, as std::nextafter(x, -infinity) gives it.
inline double NextDown(double x) { return -NextUp(-x); }

/// The double next below (above) v rounded to double: one step outwards
/// covers the rounding of the value v was summed to.
inline double DoubleBelow(Real v) { return NextDown(static_cast<double>(v)); }
inline double DoubleAbove(Real v) { return NextUp(static_cast<double>(v)); }

/// An axis-aligned box: every point p with Low[a] <= p[a] <= High[a].
struct Bounds {
  double Low[3] = {std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity(),
                   std::numeric_limits<double>::infinity()};
  double High[3] = {-std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                    -std::numeric_limits<double>::infinity()};  ///< as made: empty, enclosing nothing

  /// Grows the box to hold the other.
  void Enclose(const Bounds& other) {
    for (int a = 0; a < 3; ++a) {
      Low[a] = std::min(Low[a], other.Low[a]);
      High[a] = std::max(High[a], other.High[a]);
    }
  }

  /// Half the surface area: the cost the split heuristic weighs.
  double HalfArea() const {
    const double x = High[0] - Low[0], y = High[1] - Low[1], z = High[2] - Low[2];
    return x * y + y * z + z * x;
  }
};

/// A ray as the slab test reads it. Per axis: the reciprocal of the direction
/// (+infinity for a zero component), whether the ray runs towards lower
/// values, and the start the near and the far side of a box are measured
/// from. An exact test measures both from the origin; a test of boxes widened
/// by a margin moves the start for the near side ahead along the ray and the
/// start for the far side back, each by the margin.
struct SlabRay {
  double Inverse[3] = {};
  bool Negative[3] = {};
  double StartForNear[3] = {}, StartForFar[3] = {};

  /// The ray from `origin` along `direction`, its box sides moved out by `margin`.
  static SlabRay Widened(const double origin[3], const double direction[3], double margin) {
    SlabRay ray;
    for (int a = 0; a < 3; ++a) {
      ray.Negative[a] = direction[a] < 0;
      ray.Inverse[a] = direction[a] != 0 ? 1.0 / direction[a] : std::numeric_limits<double>::infinity();
      const double ahead = ray.Negative[a] ? -margin : margin;  // the margin, in the ray's sense on the axis
      ray.StartForNear[a] = origin[a] + ahead;
      ray.StartForFar[a] = origin[a] - ahead;
    }
    return ray;
  }

  /// Narrows [tNear, tFar] to the stretch of the ray inside the box given by
  /// its corners; T is a double, or a vector of doubles for several boxes at
  /// once. An axis the ray does not move along (or moves along by less than
  /// a reciprocal can hold) gives +-infinity where the start lies outside
  /// the slab, and a NaN where it lies on a side: a NaN narrows nothing.
  template <class T>
  void Clip(const T low[3], const T high[3], T& tNear, T& tFar) const {
#pragma GCC unroll 3
    for (int a = 0; a < 3; ++a) {
      const T t0 = ((Negative[a] ? high[a] : low[a]) - StartForNear[a]) * Inverse[a];
      const T t1 = ((Negative[a] ? low[a] : high[a]) - StartForFar[a]) * Inverse[a];
      tNear = t0 > tNear ? t0 : tNear;
      tFar = t1 < tFar ? t1 : tFar;
    }
  }

  /// True when the ray from t = -`behind` on may pass through the box.
  bool Meets(const Bounds& box, double behind) const {
    double tNear = -std::numeric_limits<double>::infinity(), tFar = std::numeric_limits<double>::infinity();
    Clip(box.Low, box.High, tNear, tFar);
    return tNear <= tFar && tFar >= -behind;
  }
};

}  // namespace lumivex
