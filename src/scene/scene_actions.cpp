// Lumivex: what the statements of a scene file do to the scene.
#include "scene/scene_actions.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>

#include "geometry/plane.h"
#include "geometry/quadric.h"
#include "geometry/sphere.h"
#include "platform/fatal_error.h"
#include "platform/files.h"
#include "scene/scanner.h"
#include "world/light.h"
#include "world/scene_state.h"

namespace lumivex {
namespace {

constexpr Real Pi = 3.141592653589793238462643383279502884L;

/// A size as the error line shows it: the whole number, in full.
std::string SizeText(double size) {
  if (size == 0) return "0";  // also -0, from a number just below zero
  char text[400];
  std::snprintf(text, sizeof text, "%.0f", size);
  return text;
}

bool SizeFits(double width, double height) {
  return width >= 1 && width <= TgaImage::MaxImageWidth && height >= 1 && height <= 65535;
}

}  // namespace

void SceneActions::From(const Vector& v) { scene.From = v; }
void SceneActions::At(const Vector& v) { scene.At = v; }
void SceneActions::Up(const Vector& v) { scene.Up = v; }

void SceneActions::Angle(double degrees) { scene.HalfAngle = static_cast<double>((Real(degrees) / 360) * Pi); }

void SceneActions::Aspect(double aspect) { scene.Aspect = aspect; }

void SceneActions::Resolution(double width, double height) {
  TgaImage& image = *scene.Image;
  // The statement's own numbers (rounded, halves to even) count only while
  // the command line has left Width at 0; the size is judged before it is
  // stored, so a number beyond 16 bits is refused, not wrapped.
  const bool own = image.Width == 0;
  const double w = own ? std::nearbyint(width) : image.Width;
  const double h = own ? std::nearbyint(height) : image.Height;
  if (!SizeFits(w, h)) yyerror(scanner, "image size " + SizeText(w) + " x " + SizeText(h) + " is out of range");
  image.Width = static_cast<std::uint16_t>(w);
  image.Height = static_cast<std::uint16_t>(h);
  if (SameFile(scene.OutputName, scene.InputName)) yyerror(scanner, "image file would overwrite the scene file");
  image.Open(scene.OutputName);
}

void SceneActions::Background(const Vector& colour) { scene.Background = colour; }

void SceneActions::AddLight(const Vector& position, const Vector& colour) {
  scene.LightList.AddLight(
      AllocateOrFail("PointLight.Init", [&] { return std::make_unique<PointLight>(position, colour); }));
}

void SceneActions::AddSurface(const Vector& diffuse, const Vector& ambient, const Vector& reflect, double power) {
  AllocateOrFail("Surface.Init", [&] {
    scene.Surfaces.push_back(Surface{diffuse, reflect, ambient, power});
    return 0;
  });
  scene.CurrentSurface = &scene.Surfaces.back();
}

const Surface* SceneActions::SurfaceForShape() const {
  if (scene.CurrentSurface == nullptr) yyerror(scanner, "shape has no surface");
  return scene.CurrentSurface;
}

void SceneActions::AddSphere(const Vector& centre, double radius) {
  const Surface* surface = SurfaceForShape();
  Sphere* sphere = AllocateOrFail("Sphere.Init", [&] { return scene.ObjectList.Make<Sphere>(centre, radius); });
  scene.ObjectList.Add(sphere, surface);
}

void SceneActions::AddPlane(const Vector& normal, double distance) {
  // The plane is made before it is added, so a zero normal is found first.
  Plane* plane = AllocateOrFail("Plane.Init", [&] { return scene.ObjectList.Make<Plane>(normal, distance); });
  if (!plane->HasDirection) yyerror(scanner, "plane normal is zero");
  const Surface* surface = SurfaceForShape();
  scene.ObjectList.Add(plane, surface);
}

void SceneActions::AddQuadric(const double (&coefficients)[10]) {
  const double(&q)[10] = coefficients;
  const Surface* surface = SurfaceForShape();
  Quadric* quadric = AllocateOrFail("Quadric.Init", [&] {
    return scene.ObjectList.Make<Quadric>(q[0], q[1], q[2], q[3], q[4], q[5], q[6], q[7], q[8], q[9]);
  });
  scene.ObjectList.Add(quadric, surface);
}

}  // namespace lumivex
