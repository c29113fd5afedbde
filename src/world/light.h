// Lumivex: point lights, their diffuse and specular terms, and shadow tests.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <memory>

#include "geometry/shape.h"

namespace lumivex {

struct Surface;

/// A specular power and cosine must exceed this; a blocker must lie at
/// least this much nearer than the light.
inline constexpr Real LightEpsilon = 1e-7L;

/// x raised to y, as exp(ln x * y).
double Power(double x, double y);

/// The biased exponent of a double: 0 for zeros and subnormals, 0x7ff for
/// infinities and NaNs.
inline unsigned ExponentField(double v) {
  return static_cast<unsigned>((std::bit_cast<std::uint64_t>(v) >> 52) & 0x7ff);
}

/// True when adding the highlight Power(s, power), for s > 1e-7 and
/// power > 1e-7, to every component of `colour` is proven to leave it as it
/// is, so that it need not be computed.
//
// A highlight h >= 0 added to a component c leaves it as it is when c is a
// normal double and h <= |c| 2^-56. With 2^e <= |c| < 2^(e+1), the doubles
// next to c lie at least 2^(e-53) away; the long double sum c + h lies
// within h + 2^(e-64) < 2^(e-54) of c, under half that gap, so it rounds
// back to c. Here e is the least exponent of the three components.
//
// The highlight is Power(s, p) = expl(logl(s) p) rounded, at most 2 s^p:
// logl, the product and expl each err by a few units of 2^-63, and only
// where |p ln s| < 745 (below that the double is 0) can the error of the
// logarithm, times p, reach the result, by under 2^-50.
//
// s^p = 2^(p log2 s), and log2 s <= B = k + log2 1.5 + (m - 1.5) / (1.5 ln 2)
// for s = m 2^k, m in [1, 2), the tangent of the concave log2 at 1.5 (the
// rounding of B, under 2^-47, is covered by the 2^-40 added). So if the
// double p B is at most e - 58, then p B <= e - 58 + 2^-42 (the product's
// rounding, for |p B| < 2^11; farther below it only helps), s^p <= 2^(e-58+2^-42),
// the highlight is below 2^(e-56) <= |c| 2^-56 for every component, and
// adding it changes nothing.
inline bool HighlightIsLost(double s, double power, const Vector& colour) {
  constexpr double Log2OfOneAndAHalf = 0.58496250072115618146;
  constexpr double SlopeAtOneAndAHalf = 0.96179669392597560491;  // 1 / (1.5 ln 2)
  if (!(s < 1)) return false;                                    // s > 1e-7 comes in: a normal double
  const unsigned fx = ExponentField(colour.x), fy = ExponentField(colour.y), fz = ExponentField(colour.z);
  const unsigned least = std::min(std::min(fx, fy), fz), most = std::max(std::max(fx, fy), fz);
  if (least == 0 || most == 0x7ff) return false;  // a zero, subnormal, infinity or NaN
  const std::uint64_t bits = std::bit_cast<std::uint64_t>(s);
  const int k = static_cast<int>(bits >> 52) - 1023;
  const double m = std::bit_cast<double>((bits & 0x000fffffffffffffull) | 0x3ff0000000000000ull);
  const double bound = k + (Log2OfOneAndAHalf + (m - 1.5) * SlopeAtOneAndAHalf) + 0x1p-40;
  return power * bound <= static_cast<int>(least) - 1023 - 58;
}

/// A point being lit: where it is, its normal (turned to face the ray), the
/// direction of the ray that met it, and that direction mirrored about the
/// normal. The highlight of every light and the reflected ray all take the
/// same mirror direction, so it is made once, by the first that asks.
class ShadingPoint {
 public:
  ShadingPoint(const Vector& point, const Vector& normal, const Vector& direction)
      : P(point), N(normal), D(direction) {}

  /// ReflectDirection(D, N), normalised (left as it is if its length is 0).
  const Vector& Mirror() {
    if (!mirrorMade) {
      mirror = ReflectDirection(D, N);
      Normalise(mirror);
      mirrorMade = true;
    }
    return mirror;
  }

  const Vector P;
  const Vector N;
  const Vector D;

 private:
  Vector mirror;
  bool mirrorMade = false;
};

/// What a light needs from the scene while it lights one point: the shapes
/// for its shadow test and the trace's counters and pool.
struct LightingContext {
  Shape& Objects;
  TraceContext& Trace;
};

/// The base light: a node of the chain. Its Illuminate runs over the nodes
/// that follow it.
class LightNode {
 public:
  virtual ~LightNode() = default;

  /// True if a shape blocks the light along the shadow ray before `distance`.
  virtual bool Occluded(const Ray& shadow_ray, double distance, LightingContext& context) const;
  /// Adds the contributions of the lights after this node to `colour`.
  virtual void Illuminate(ShadingPoint& point, const Surface& surface, Vector& colour, LightingContext& context) const;

  LightNode* Next = nullptr;
};

/// The scene's light list; it owns its lights and releases them when done.
class LightList final : public LightNode {
 public:
  LightList() = default;
  ~LightList() override { Done(); }
  LightList(const LightList&) = delete;
  LightList& operator=(const LightList&) = delete;

  /// Puts the light first in the chain; the list owns it.
  void AddLight(std::unique_ptr<LightNode> light);
  /// Releases every light.
  void Done();
};

class PointLight final : public LightNode {
 public:
  PointLight(const Vector& position, const Vector& colour) : Position(position), Colour(colour) {}

  bool Occluded(const Ray& shadow_ray, double distance, LightingContext& context) const override;
  void Illuminate(ShadingPoint& point, const Surface& surface, Vector& colour, LightingContext& context) const override;

  Vector Position;
  Vector Colour;
};

}  // namespace lumivex
