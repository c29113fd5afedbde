// Lumivex: point lights, their diffuse and specular terms, and shadow tests.
#pragma once

#include <memory>

#include "geometry/shape.h"

namespace lumivex {

struct Surface;

/// A specular power and cosine must exceed this; a blocker must lie at
/// least this much nearer than the light.
inline constexpr long double LightEpsilon = 1e-7L;

/// x raised to y, as exp(ln x * y).
double Power(double x, double y);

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
  virtual void Illuminate(ShadingPoint& point, const Surface& surface, Vector& colour,
                          LightingContext& context) const;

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
  void Illuminate(ShadingPoint& point, const Surface& surface, Vector& colour,
                  LightingContext& context) const override;

  Vector Position;
  Vector Colour;
};

}  // namespace lumivex
