// Lumivex: the colour seen along a ray.
#pragma once

#include "geometry/shape.h"

namespace lumivex {

class LightNode;
struct Surface;

/// Trace at this depth or deeper gives black; the deepest ray traced has depth 4.
inline constexpr int MaxDepth = 5;
/// A reflected ray is traced only if its weight is strictly greater.
inline constexpr Real MinReflectionWeight = 0.05L;

/// Traces rays through one scene: its shapes (the plain object list or an
/// accelerated search over the same shapes), its lights and its background.
class Tracer {
 public:
  Tracer(Shape& scene_objects, const LightNode& scene_lights, const Vector& background_colour)
      : objects(scene_objects), lights(scene_lights), background(background_colour) {}

  /// The colour seen along the ray. Everything the trace takes from the
  /// context's pool is given back when it returns.
  void Trace(int depth, double weight, const Ray& ray, Vector& colour, TraceContext& context) const;

  /// The lights, one reflection and the ambient colour at a hit point.
  void Shade(int depth, double weight, Vector P, Vector N, Vector D, const Surface& surface, Vector& colour,
             TraceContext& context) const;

 private:
  Shape& objects;
  const LightNode& lights;
  Vector background;
};

}  // namespace lumivex
