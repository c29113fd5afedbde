// Lumivex: what the statements of a scene file do to the scene.
#pragma once

#include "geometry/vector.h"

namespace lumivex {

class Scanner;
struct SceneState;
struct Surface;

/// The actions of the grammar's statements, run on one scene. Checks that a
/// statement fails are reported through the parser's error line.
class SceneActions {
 public:
  SceneActions(SceneState& target, Scanner& input) : scene(target), scanner(input) {}

  void From(const Vector& v);
  void At(const Vector& v);
  void Up(const Vector& v);
  void Angle(double degrees);
  void Aspect(double aspect);
  void Resolution(double width, double height);
  void Background(const Vector& colour);
  void AddLight(const Vector& position, const Vector& colour);
  void AddSurface(const Vector& diffuse, const Vector& ambient, const Vector& reflect, double power);
  void AddSphere(const Vector& centre, double radius);
  void AddPlane(const Vector& normal, double distance);
  void AddQuadric(const double (&coefficients)[10]);

 private:
  const Surface* SurfaceForShape() const;

  SceneState& scene;
  Scanner& scanner;
};

}  // namespace lumivex
