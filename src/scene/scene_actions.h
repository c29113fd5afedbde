// Lumivex: what the statements of a scene file do to the scene.
#pragma once

#include "geometry/vector.h"

namespace lumivex {

class Scanner;
struct SceneState;

/// The actions of the grammar's statements, run on one scene. Checks that a
/// statement fails are reported through the parser's error line.
class SceneActions {
 public:
  SceneActions(SceneState& scene, Scanner& scanner) : scene(scene), scanner(scanner) {}

  void From(const Vector& v);
  void At(const Vector& v);
  void Up(const Vector& v);
  void Angle(double degrees);
  void Aspect(double aspect);
  void Resolution(double width, double height);
  void Background(const Vector& colour);
  void Light(const Vector& position, const Vector& colour);
  void Surface(const Vector& diffuse, const Vector& ambient, const Vector& reflect, double power);
  void Sphere(const Vector& centre, double radius);
  void Plane(const Vector& normal, double distance);
  void Quadric(const double (&coefficients)[10]);

 private:
  const struct Surface* SurfaceForShape() const;

  SceneState& scene;
  Scanner& scanner;
};

}  // namespace lumivex
