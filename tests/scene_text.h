// Lumivex tests: everything a parse leaves in a scene, written out as text,
// so that two parses can be compared whole. The fuzz targets use it too.
#pragma once

#include <cstdio>
#include <string>

#include "geometry/plane.h"
#include "geometry/quadric.h"
#include "geometry/sphere.h"
#include "world/light.h"
#include "world/scene_state.h"

namespace lumivex::testing {

// Everything the parse leaves in a scene, the doubles in hexadecimal.
class SceneText {
 public:
  // Does all the work: the scene is read only here, so later changes to it do not show in Text().
  explicit SceneText(const SceneState& scene) {
    Put("from", scene.From);
    Put("at", scene.At);
    Put("up", scene.Up);
    Put("aspect", scene.Aspect);
    Put("half angle", scene.HalfAngle);
    Put("background", scene.Background);
    // Only the image's size is written, not its pixels. Image is dereferenced unchecked, so the
    // scene must already have one.
    text += "image " + std::to_string(scene.Image->Width) + " x " + std::to_string(scene.Image->Height) + "\n";
    for (const Surface& s : scene.Surfaces) {
      Put("surface diffuse", s.Diffuse);
      Put(" reflect", s.Reflect);
      Put(" ambient", s.Ambient);
      Put(" power", s.SpecularPower);
    }
    // Starts at Next because LightList itself is only the head of the chain, not a light to write.
    for (const LightNode* l = scene.LightList.Next; l != nullptr; l = l->Next) {
      const auto* point = dynamic_cast<const PointLight*>(l);
      if (point == nullptr) {
        // A light of another type still leaves a line, so its place in the order is compared
        // though its values are not.
        text += "another light\n";
        continue;
      }
      Put("light", point->Position);
      Put(" colour", point->Colour);
    }
    for (const Shape* shape = scene.ObjectList.First(); shape != nullptr; shape = shape->Next) {
      // The link is written as an index, since addresses differ between two parses of the same
      // scene.
      text += "surface #" + std::to_string(SurfaceIndex(scene, shape->SurfaceLink)) + " ";
      if (const auto* s = dynamic_cast<const Sphere*>(shape)) {
        Put("sphere", s->Centre);
        Put(" radius", s->Radius);
      } else if (const auto* p = dynamic_cast<const Plane*>(shape)) {
        Put("plane", p->UnitNormal);
        Put(" distance", p->Distance);
      } else if (const auto* q = dynamic_cast<const Quadric*>(shape)) {
        for (const double c : {q->A, q->B, q->C, q->D, q->E, q->F, q->G, q->H, q->I, q->J}) Put("quadric", c);
      } else {
        text += "another shape\n";
      }
    }
  }
  const std::string& Text() const { return text; }

 private:
  // Compares addresses, not contents, so equal surfaces stay distinct. A null link, or one to a
  // surface outside the vector, gives -1.
  static long SurfaceIndex(const SceneState& scene, const Surface* surface) {
    for (size_t i = 0; i < scene.Surfaces.size(); ++i)
      if (&scene.Surfaces[i] == surface) return static_cast<long>(i);
    return -1;
  }
  void Put(const char* name, double v) {
    char digits[64];
    // %a loses no bits, so finite doubles that differ at all give different text, even 0.0 and
    // -0.0. The longest, such as -0x1.fffffffffffffp+1023, fits easily in 64 characters.
    std::snprintf(digits, sizeof digits, " %a", v);
    text += std::string(name) + digits + "\n";
  }
  void Put(const char* name, const Vector& v) {
    Put(name, v.x);
    Put("", v.y);
    Put("", v.z);
  }
  std::string text;
};

}  // namespace lumivex::testing
