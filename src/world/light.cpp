// Lumivex: point lights and shadows.
#include "world/light.h"

#include <cmath>

#include "numeric/host_math.h"
#include "world/surface.h"

namespace lumivex {

double Power(double x, double y) { return HostExpToDouble(HostLog(Real(x)) * y); }

bool LightNode::Occluded(const Ray& /*shadow_ray*/, double /*distance*/, LightingContext& /*context*/) const {
  return false;
}

void LightNode::Illuminate(ShadingPoint& point, const Surface& surface, Vector& colour,
                           LightingContext& context) const {
  for (const LightNode* light = Next; light != nullptr; light = light->Next)
    light->Illuminate(point, surface, colour, context);
}

void LightList::AddLight(std::unique_ptr<LightNode> light) {
  light->Next = Next;
  Next = light.release();  // the chain owns its lights from here; Done destroys them
}

void LightList::Done() {
  while (Next != nullptr) {
    LightNode* rest = Next->Next;
    delete Next;
    Next = rest;
  }
}

bool PointLight::Occluded(const Ray& shadow_ray, double distance, LightingContext& context) const {
  HitList* hits = nullptr;
  if (context.Objects.Intersect(shadow_ray, hits, context.Trace) == 0) return false;
  return Real(distance) - LightEpsilon >= hits->Head->T;
}

void PointLight::Illuminate(ShadingPoint& point, const Surface& surface, Vector& colour,
                            LightingContext& context) const {
  Vector L = Sub(Position, point.P);
  const double f = Dot(point.N, L);  // with L at full length: the diffuse term grows with distance
  if (f < 0) return;                 // the light is behind the surface
  const double dist = Length(L);
  if (dist == 0) return;    // a light on the point itself lights nothing
  DivideByLength(dist, L);  // Normalise(L), whose length is dist
  context.Trace.Stats.ShadowTests += 1;
  if (Occluded(Ray{point.P, L}, dist, context)) return;
  colour.x = static_cast<double>(Real(colour.x) + Real(f) * surface.Diffuse.x * Colour.x);
  colour.y = static_cast<double>(Real(colour.y) + Real(f) * surface.Diffuse.y * Colour.y);
  colour.z = static_cast<double>(Real(colour.z) + Real(f) * surface.Diffuse.z * Colour.z);
  if (surface.SpecularPower > LightEpsilon) {
    double s = Dot(point.Mirror(), L);
    if (s > LightEpsilon && !HighlightIsLost(s, surface.SpecularPower, colour)) {
      s = Power(s, surface.SpecularPower);
      colour.x = static_cast<double>(Real(colour.x) + s);
      colour.y = static_cast<double>(Real(colour.y) + s);
      colour.z = static_cast<double>(Real(colour.z) + s);
    }
  }
}

}  // namespace lumivex
