// Lumivex: tracing and shading.
#include "render/tracer.h"

#include "world/light.h"
#include "world/surface.h"

namespace lumivex {

void Tracer::Trace(int depth, double weight, const Ray& ray, Vector& colour, TraceContext& context) const {
  if (depth >= MaxDepth) {
    colour = Vector{};
    return;
  }
  context.Stats.Rays += 1;
  const MemoryPool::Mark mark = context.Pool.Current();
  HitList* hits = context.Pool.Make<HitList>();
  if (objects.Intersect(ray, hits, context) != 0) {
    const Hit& nearest = *hits->Head;
    const Shape& shape = *nearest.ShapeLink;
    const Surface& surface = *shape.SurfaceLink;
    const Vector P = PointAt(ray, nearest.T);
    Vector N;
    if (!shape.Normal(P, N)) {
      colour = surface.Ambient;  // a normal with no direction: nothing can be lit or mirrored
    } else {
      if (Dot(ray.Direction, N) >= 0) Negate(N);
      Shade(depth, weight, P, N, ray.Direction, surface, colour, context);
    }
  } else {
    colour = background;
  }
  context.Pool.Release(mark);
}

void Tracer::Shade(int depth, double weight, Vector P, Vector N, Vector D, const Surface& surface, Vector& colour,
                   TraceContext& context) const {
  Vector C{};
  ShadingPoint point(P, N, D);
  LightingContext lighting{objects, context};
  lights.Illuminate(point, surface, C, lighting);
  if (depth + 1 < MaxDepth) {
    const Vector& F = surface.Reflect;
    const double m = Max(Max(F.x, F.y), F.z);
    if (Real(m) * weight > MinReflectionWeight) {
      context.Stats.ReflectedRays += 1;
      const Ray reflected{P, point.Mirror()};
      Vector R;
      Trace(depth + 1, static_cast<double>(Real(m) * weight), reflected, R, context);
      C.x = static_cast<double>(Real(C.x) + Real(R.x) * F.x);
      C.y = static_cast<double>(Real(C.y) + Real(R.y) * F.y);
      C.z = static_cast<double>(Real(C.z) + Real(R.z) * F.z);
    }
  }
  colour = Add(C, surface.Ambient);
}

}  // namespace lumivex
