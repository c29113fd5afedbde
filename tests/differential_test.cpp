// Lumivex: the reference engine and the fast engine, on one thread and on
// several, give the same image file and the same console text (every
// progress screen, the final report or the error line) for random scenes
// that are hard on a spatial index: sizes from 1e-6 to 1e6, touching and
// coincident spheres, scenes far from the origin, quadrics, mirrors, eye
// rays that graze a sphere, eyes inside spheres, and colours that overflow.
//
// LUMIVEX_DIFFERENTIAL_SCENES sets the number of scenes of each family
// (default 40), so a slow build can run fewer. LUMIVEX_DIFFERENTIAL_BASELINE
// names the lumivex program of another build (an older commit): every scene
// is then rendered by it too and must give the same, which holds what both
// engines share (the shapes' tests, the scanner, the colour bytes) against
// that build.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/wait.h>
#endif

#include "driver/program.h"
#include "platform/console.h"
#include "render/renderer.h"
#include "shared_cases.h"
#include "test_support.h"

namespace lumivex {
namespace {

// pi in double: the scene writer works in doubles.
constexpr double Pi = static_cast<double>(testing::Pi);

// ---------------------------------------------------------------------------
// Small vector arithmetic for placing things (the program's own is not used,
// so a fault there cannot hide here).

struct V3 {
  double x = 0, y = 0, z = 0;
};

V3 operator+(V3 a, V3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
V3 operator-(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
V3 operator*(double s, V3 a) { return {s * a.x, s * a.y, s * a.z}; }
double Dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
V3 Cross(V3 a, V3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
V3 Unit(V3 a) { return (1 / std::sqrt(Dot(a, a))) * a; }

/// A unit vector perpendicular to a unit vector.
V3 Perpendicular(V3 d) {
  const V3 other = std::fabs(d.x) < 0.6 ? V3{1, 0, 0} : V3{0, 1, 0};
  return Unit(Cross(d, other));
}

// ---------------------------------------------------------------------------
// Our own generator, so every standard library makes the same scenes.

class Random {
 public:
  explicit Random(std::uint64_t seed) : state(seed) {}

  std::uint64_t Next() {  // splitmix64
    std::uint64_t z = (state += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
  }
  double Uniform(double lo, double hi) { return lo + (hi - lo) * (static_cast<double>(Next() >> 11) * 0x1.0p-53); }
  double LogUniform(double lo, double hi) { return std::exp(Uniform(std::log(lo), std::log(hi))); }
  int Int(int lo, int hi) { return lo + static_cast<int>(Next() % static_cast<std::uint64_t>(hi - lo + 1)); }
  bool Chance(double p) { return Uniform(0, 1) < p; }
  V3 Colour(double lo, double hi) { return {Uniform(lo, hi), Uniform(lo, hi), Uniform(lo, hi)}; }
  V3 InBall() {
    for (;;) {
      const V3 p{Uniform(-1, 1), Uniform(-1, 1), Uniform(-1, 1)};
      if (Dot(p, p) <= 1 && Dot(p, p) > 1e-6) return p;
    }
  }
  V3 Direction() { return Unit(InBall()); }

 private:
  std::uint64_t state;
};

// ---------------------------------------------------------------------------
// The viewpoint and the scene text.

struct View {
  V3 From, At, Up{0, 1, 0};
  double Angle = 60;  // degrees, the whole horizontal field
  double Aspect = 1;
  int Width = 32, Height = 24;
  V3 Background;
};

/// The direction of the eye ray through the centre of pixel (x, y), as the
/// camera makes it (up to rounding).
V3 EyeDirection(const View& view, int x, int y) {
  const V3 forward = Unit(view.At - view.From);
  const V3 right = Unit(Cross(forward, Unit(view.Up)));
  const V3 upward = Unit(Cross(right, forward));
  const double half = view.Angle / 360 * Pi;
  const double h = (2 * (x + 0.5) / view.Width - 1) * std::tan(half);
  const double v = -std::tan(half / view.Aspect) * (2 * (y + 0.5) / view.Height - 1);
  return Unit(v * upward + h * right + forward);
}

std::string Number(double v) {
  char text[40];
  std::snprintf(text, sizeof text, "%.17g", v);
  return text;
}

std::string Numbers(V3 v) { return Number(v.x) + " " + Number(v.y) + " " + Number(v.z); }

std::string ViewpointText(const View& v) {
  return "viewpoint {\n  from " + Numbers(v.From) + "\n  at " + Numbers(v.At) + "\n  up " + Numbers(v.Up) +
         "\n  angle " + Number(v.Angle) + "\n  aspect " + Number(v.Aspect) + "\n  resolution " +
         std::to_string(v.Width) + " " + std::to_string(v.Height) + "\n  background " + Numbers(v.Background) + "\n}\n";
}

/// The ten numbers of a quadric statement, A to J.
using QuadricNumbers = std::array<double, 10>;

struct Ball {
  V3 Centre;
  double Radius;
};

// ---------------------------------------------------------------------------
// The pieces every scene family is made of. Everything is placed around
// `centre` at the size `scale`; the eye is a few scales away.

class SceneMaker {
 public:
  SceneMaker(std::uint64_t seed, V3 middle, double size) : random(seed), centre(middle), scale(size) {}

  std::string Text() const { return ViewpointText(view) + body.str(); }

  void RandomView() {
    view.From = centre + (scale * random.Uniform(2, 6)) * random.Direction();
    view.At = centre + (scale * random.Uniform(0, 0.5)) * random.InBall();
    view.Up = random.Direction();
    view.Angle = random.Uniform(20, 100);
    view.Width = random.Int(16, 40);
    view.Height = random.Int(12, 30);
    view.Aspect = view.Width / static_cast<double>(view.Height) * random.Uniform(0.8, 1.25);
    view.Background = random.Colour(0, 0.5);
  }

  void Surface(V3 diffuse, V3 ambient, V3 reflect, double power) {
    body << "surface { " << Numbers(diffuse) << "  " << Numbers(ambient) << "\n  " << Numbers(reflect) << " "
         << Number(power) << " }\n";
  }

  /// Dull, shiny, mirrors of up to 1 and anything between.
  void RandomSurface() {
    V3 reflect;
    const double kind = random.Uniform(0, 1);
    if (kind < 0.3) reflect = random.Colour(0, 1);
    else if (kind < 0.45) reflect = V3{1, 1, 1};
    else if (kind < 0.55) reflect = V3{random.Uniform(0, 1), 1, random.Uniform(0, 1)};
    const double power = random.Chance(0.2) ? 0 : random.LogUniform(1, 200);
    Surface(random.Colour(0, 1), random.Colour(0, 0.2), reflect, power);
  }

  void Light(V3 position, V3 colour) { body << "light { " << Numbers(position) << "  " << Numbers(colour) << " }\n"; }

  /// A light a few scales away whose diffuse term stays near 1 (it grows with the distance).
  void RandomLight() {
    Light(centre + (scale * random.Uniform(1, 6)) * random.Direction(), (1 / (4 * scale)) * random.Colour(0.2, 1));
  }

  void Sphere(V3 c, double r) {
    body << "sphere { " << Numbers(c) << " " << Number(r) << " }\n";
    balls.push_back({c, r});
  }

  void Plane(V3 normal, double distance) { body << "plane { " << Numbers(normal) << " " << Number(distance) << " }\n"; }

  void Quadric(const QuadricNumbers& q) {
    body << "quadric {\n ";
    for (size_t i = 0; i < 10; ++i) body << " " << Number(q[i]) << (i == 4 ? "\n " : "");
    body << "\n}\n";
  }

  void FreeSphere() { Sphere(centre + scale * random.InBall(), scale * random.LogUniform(1e-3, 0.6)); }

  /// A sphere whose centre lies near the eye ray of a random pixel, so the ray hits it.
  void SphereOnEyeRay(double smallest, double largest) {
    const V3 d = EyeDirection(view, random.Int(0, view.Width - 1), random.Int(0, view.Height - 1));
    const double t = scale * random.Uniform(0.3, 8);
    const double r = t * random.LogUniform(smallest, largest);
    Sphere(view.From + t * d + (r * random.Uniform(0, 0.9)) * Perpendicular(d), r);
  }

  /// A sphere that a pixel's eye ray only just touches.
  void TangentSphere(double smallest, double largest) {
    const V3 d = EyeDirection(view, random.Int(0, view.Width - 1), random.Int(0, view.Height - 1));
    const double r = scale * random.LogUniform(smallest, largest);
    const double t = random.Chance(0.5) ? r * random.LogUniform(1.5, 1e6) : scale * random.Uniform(0.5, 8);
    Sphere(view.From + t * d + r * Perpendicular(d), r);
  }

  /// A tiny sphere beside a pixel's eye ray, away from it by about what the
  /// rounding of the exact test can swallow, so that test may report it hit.
  void RoundingBandSphere(double largest = 1e-6, bool middleColumn = false) {
    const int x = middleColumn ? view.Width / 2 : random.Int(0, view.Width - 1);
    const V3 d = EyeDirection(view, x, random.Int(0, view.Height - 1));
    const double t = scale * random.Uniform(0.5, 8);
    const double r = t * random.LogUniform(1e-14, largest);
    const double offset = std::sqrt(r * r + random.Uniform(0, 1.5) * 0x1p-53 * t * t);
    Sphere(view.From + t * d + offset * Perpendicular(d), r);
  }

  /// A sphere touching one made before (or its copy, or a sphere around the same centre).
  void TouchingSphere() {
    if (balls.empty()) return FreeSphere();
    const Ball b = balls[static_cast<size_t>(random.Int(0, static_cast<int>(balls.size()) - 1))];
    const double kind = random.Uniform(0, 1);
    if (kind < 0.5) {
      const double r = scale * random.LogUniform(1e-3, 0.5);
      Sphere(b.Centre + (std::fabs(b.Radius) + r) * random.Direction(), r);
    } else if (kind < 0.8) {
      if (random.Chance(0.5)) RandomSurface();  // the copy made last wins the tie
      Sphere(b.Centre, random.Chance(0.8) ? b.Radius : -b.Radius);
    } else {
      Sphere(b.Centre, b.Radius * random.Uniform(0.2, 1.5));
    }
  }

  /// A sphere so large that its near side is a ground or a wall.
  void HugeSphere() {
    const double r = scale * random.LogUniform(1e2, 1e6);
    Sphere(centre - (r + scale * random.Uniform(0.3, 1.5)) * random.Direction(), r);
  }

  /// A plane through a point a little off the centre.
  void RandomPlane() {
    const V3 n = random.Direction();
    const V3 p = centre + (scale * random.Uniform(0.3, 2)) * random.Direction();
    Plane(random.Uniform(0.5, 3) * n, -Dot(n, p));
  }

  void RandomQuadric(bool rotated);

  /// One shape of the mixture most families use, now and then under a new surface.
  void RandomShape() {
    if (random.Chance(0.25)) RandomSurface();
    const double kind = random.Uniform(0, 1);
    if (kind < 0.35) FreeSphere();
    else if (kind < 0.5) SphereOnEyeRay(1e-6, 0.1);
    else if (kind < 0.56) TangentSphere(1e-6, 1);
    else if (kind < 0.6) RoundingBandSphere();
    else if (kind < 0.72) TouchingSphere();
    else if (kind < 0.77) HugeSphere();
    else if (kind < 0.87) RandomPlane();
    else RandomQuadric(random.Chance(0.7));
  }

  void Lights(int lo, int hi) {
    for (int n = random.Int(lo, hi); n > 0; --n) RandomLight();
  }

  Random random;
  V3 centre;
  double scale;
  View view;
  std::ostringstream body;
  std::vector<Ball> balls;
};

// A rotation matrix from a random unit quaternion; rows are R's rows.
std::array<V3, 3> RandomRotation(Random& random) {
  double w, x, y, z, n;
  do {
    w = random.Uniform(-1, 1), x = random.Uniform(-1, 1), y = random.Uniform(-1, 1), z = random.Uniform(-1, 1);
    n = std::sqrt(w * w + x * x + y * y + z * z);
  } while (n < 0.1 || n > 1);
  w /= n, x /= n, y /= n, z /= n;
  return {V3{1 - 2 * (y * y + z * z), 2 * (x * y - w * z), 2 * (x * z + w * y)},
          V3{2 * (x * y + w * z), 1 - 2 * (x * x + z * z), 2 * (y * z - w * x)},
          V3{2 * (x * z - w * y), 2 * (y * z + w * x), 1 - 2 * (x * x + y * y)}};
}

// The quadric [q 1] M [q 1]^T of a shape in its own frame, moved to p = R q + t:
// M' = K^T M K with K = [[R^T, -R^T t], [0, 1]].
QuadricNumbers MovedQuadric(const long double m[4][4], const std::array<V3, 3>& r, V3 t) {
  long double k[4][4] = {};
  const double rt[3][3] = {{r[0].x, r[1].x, r[2].x}, {r[0].y, r[1].y, r[2].y}, {r[0].z, r[1].z, r[2].z}};
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) k[i][j] = rt[i][j];
    k[i][3] = -(rt[i][0] * t.x + rt[i][1] * t.y + rt[i][2] * t.z);
  }
  k[3][3] = 1;
  long double out[4][4] = {};
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      for (int a = 0; a < 4; ++a)
        for (int b = 0; b < 4; ++b) out[i][j] += k[a][i] * m[a][b] * k[b][j];
  const auto d = [&](int i, int j) { return static_cast<double>(out[i][j]); };
  return {d(0, 0), d(0, 1), d(0, 2), d(0, 3), d(1, 1), d(1, 2), d(1, 3), d(2, 2), d(2, 3), d(3, 3)};
}

// Ellipsoids, cylinders, cones, hyperboloids of one and two sheets and
// paraboloids, axis-aligned or turned.
void SceneMaker::RandomQuadric(bool rotated) {
  const auto inverseSquare = [&] {
    const double s = scale * random.LogUniform(0.05, 1);
    return 1 / (s * s);
  };
  long double m[4][4] = {};
  m[0][0] = inverseSquare();
  m[1][1] = inverseSquare();
  const int kind = random.Int(0, 5);
  const double h = inverseSquare();
  const double diagonal[6][2] = {{h, -1}, {0, -1}, {-h, 0}, {-h, -1}, {-h, 1}, {0, 0}};
  m[2][2] = diagonal[kind][0];
  m[3][3] = diagonal[kind][1];
  if (kind == 5) m[2][3] = m[3][2] = -0.5 / (scale * random.LogUniform(0.05, 1));  // paraboloid
  const std::array<V3, 3> identity{V3{1, 0, 0}, V3{0, 1, 0}, V3{0, 0, 1}};
  Quadric(MovedQuadric(m, rotated ? RandomRotation(random) : identity, centre + scale * random.InBall()));
}

// ---------------------------------------------------------------------------
// The families of scenes.

enum class Family {
  Mixed,
  Grazing,
  Isolated,
  InsideSphere,
  FarAway,
  Touching,
  Quadrics,
  Mirrors,
  Overflow,
  Geometric,
  Exponents
};

struct FamilyCase {
  const char* Name;
  lumivex::Family Family;
};

void PrintTo(const FamilyCase& c, std::ostream* os) { *os << c.Name; }

std::string MixedScene(std::uint64_t seed) {
  Random pick(seed);
  SceneMaker s(seed + 1, pick.Uniform(-10, 10) * pick.Direction(), pick.LogUniform(1e-3, 1e3));
  s.RandomView();
  s.RandomSurface();
  s.Lights(1, 4);
  for (int n = s.random.Int(5, 60); n > 0; --n) s.RandomShape();
  return s.Text();
}

// The eye looks at a sphere from far or near with a field of view chosen so
// that the eye rays of pixel column x (middle line) and of line y (middle
// column) are tangent to its silhouette; more spheres are tangent to other
// eye rays. The grazing sphere is from 1e-6 to 1e6 in size.
std::string GrazingScene(std::uint64_t seed) {
  Random pick(seed);
  const double r = pick.LogUniform(1e-6, 1e6);
  const double distance = r * pick.LogUniform(1.001, 1e4);
  SceneMaker s(seed + 1, (r * pick.Uniform(0, 3)) * pick.Direction(), r);
  View& v = s.view;
  v.From = s.centre + distance * s.random.Direction();
  v.At = s.centre;
  v.Up = s.random.Direction();
  v.Width = 2 * s.random.Int(8, 20) + 1;
  v.Height = 2 * s.random.Int(6, 15) + 1;
  const double silhouette = std::tan(std::asin(r / distance));
  const double kx = std::fabs(2 * (s.random.Int(0, v.Width / 2 - 1) + 0.5) / v.Width - 1);
  const double ky = std::fabs(2 * (s.random.Int(0, v.Height / 2 - 1) + 0.5) / v.Height - 1);
  const double half = std::atan(silhouette / kx);
  v.Angle = half * 360 / Pi;
  v.Aspect = half / std::atan(silhouette / ky);
  v.Background = s.random.Colour(0, 0.5);
  s.RandomSurface();
  s.Lights(1, 3);
  s.Sphere(s.centre, r);
  for (int n = s.random.Int(4, 20); n > 0; --n) {
    if (s.random.Chance(0.2)) s.RandomSurface();
    const double kind = s.random.Uniform(0, 1);
    if (kind < 0.5) s.TangentSphere(1e-6, 0.5);
    else if (kind < 0.8) s.RoundingBandSphere();
    else s.FreeSphere();
  }
  if (s.random.Chance(0.3)) s.RandomPlane();
  return s.Text();
}

// The eye inside a large sphere (at its centre, anywhere inside, or on its
// surface), with spheres inside and outside and lights on both sides.
std::string InsideSphereScene(std::uint64_t seed) {
  Random pick(seed);
  const double scale = pick.LogUniform(1e-3, 1e3);
  SceneMaker s(seed + 1, pick.Uniform(-10, 10) * pick.Direction(), scale);
  s.RandomView();
  const double r = scale * s.random.LogUniform(1.5, 1e6);
  const double where = s.random.Uniform(0, 1);
  const V3 centre = where < 0.3   ? s.view.From
                    : where < 0.8 ? s.view.From + (r * s.random.Uniform(0, 0.99)) * s.random.Direction()
                                  : s.view.From + r * s.random.Direction();
  s.RandomSurface();
  s.Lights(1, 3);
  s.Sphere(centre, r);
  if (s.random.Chance(0.5)) s.Light(centre + (2 * r) * s.random.Direction(), {1 / r, 1 / r, 1 / r});
  for (int n = s.random.Int(5, 40); n > 0; --n) {
    if (s.random.Chance(0.3)) s.Sphere(s.view.From + (r * 0.3) * s.random.InBall(), r * s.random.LogUniform(1e-4, 0.1));
    else s.RandomShape();
  }
  return s.Text();
}

// The whole scene 1e4 to 1e15 away from the origin, now and then 1e120 away
// (beyond the range the index takes spheres from).
std::string FarAwayScene(std::uint64_t seed) {
  Random pick(seed);
  const double distance = pick.Chance(0.1) ? pick.LogUniform(1e110, 1e130) : pick.LogUniform(1e4, 1e15);
  const double scale = std::max(pick.LogUniform(1e-2, 1e4), distance * 1e-10);
  SceneMaker s(seed + 1, distance * pick.Direction(), scale);
  s.RandomView();
  s.RandomSurface();
  s.Lights(1, 4);
  for (int n = s.random.Int(5, 60); n > 0; --n) s.RandomShape();
  return s.Text();
}

// Tiny spheres in the rounding band of an eye ray, each repeated twelve
// times in one place (as many as an index puts in one leaf) so that it gets
// a box of its own, beside a cluster of ordinary spheres. Some views look
// along the z axis, and their middle column of eye rays has no x component.
std::string IsolatedScene(std::uint64_t seed) {
  Random pick(seed);
  SceneMaker s(seed + 1, pick.Uniform(-10, 10) * pick.Direction(), pick.LogUniform(1e-3, 1e3));
  s.RandomView();
  const bool alongAxis = s.random.Chance(0.3);
  if (alongAxis) {
    s.view.From = s.view.At - V3{0, 0, s.scale * s.random.Uniform(2, 6)};
    s.view.Up = V3{0, 1, 0};
    s.view.Width |= 1;
  }
  s.RandomSurface();
  s.Lights(1, 3);
  for (int n = s.random.Int(12, 30); n > 0; --n)
    s.Sphere(s.view.At + (0.5 * s.scale) * s.random.InBall(), s.scale * s.random.LogUniform(1e-3, 0.05));
  for (int n = s.random.Int(1, 4); n > 0; --n) {
    s.RoundingBandSphere(1e-9, alongAxis && s.random.Chance(0.7));
    for (int copies = 11; copies > 0; --copies) s.Sphere(s.balls.back().Centre, s.balls.back().Radius);
  }
  return s.Text();
}

// Chains of touching spheres, copies of spheres under new surfaces (ties),
// spheres around one centre, and spheres resting on planes.
std::string TouchingScene(std::uint64_t seed) {
  Random pick(seed);
  SceneMaker s(seed + 1, pick.Uniform(-10, 10) * pick.Direction(), pick.LogUniform(1e-3, 1e3));
  s.RandomView();
  s.RandomSurface();
  s.Lights(1, 4);
  s.FreeSphere();
  for (int n = s.random.Int(8, 50); n > 0; --n) {
    if (s.random.Chance(0.1)) s.RandomSurface();
    const double kind = s.random.Uniform(0, 1);
    if (kind < 0.75) {
      s.TouchingSphere();
    } else if (kind < 0.85) {
      s.FreeSphere();
    } else {
      const V3 normal = s.random.Direction();
      const Ball b = s.balls.back();
      s.Plane(normal, -Dot(normal, b.Centre - std::fabs(b.Radius) * normal));  // touches the last sphere
    }
  }
  return s.Text();
}

// Quadrics of every kind among spheres; some views look straight along the
// axis of unturned quadrics (rays with no quadratic and no linear term).
std::string QuadricsScene(std::uint64_t seed) {
  Random pick(seed);
  SceneMaker s(seed + 1, pick.Uniform(-10, 10) * pick.Direction(), pick.LogUniform(1e-2, 1e2));
  s.RandomView();
  const bool alongAxis = s.random.Chance(0.3);
  if (alongAxis) {
    s.view.At = s.centre;
    s.view.From = s.centre - V3{0, 0, s.scale * s.random.Uniform(2, 6)};
    s.view.Up = V3{0, 1, 0};
    s.view.Width |= 1;
    s.view.Height |= 1;
  }
  s.RandomSurface();
  s.Lights(1, 4);
  for (int n = s.random.Int(5, 12); n > 0; --n) s.FreeSphere();
  for (int n = s.random.Int(3, 10); n > 0; --n) {
    if (s.random.Chance(0.3)) s.RandomSurface();
    s.RandomQuadric(!alongAxis && s.random.Chance(0.7));
  }
  if (s.random.Chance(0.5)) s.RandomPlane();
  return s.Text();
}

// Two facing mirror planes around the eye, reflective spheres between them.
std::string MirrorsScene(std::uint64_t seed) {
  Random pick(seed);
  SceneMaker s(seed + 1, pick.Uniform(-10, 10) * pick.Direction(), pick.LogUniform(1e-3, 1e3));
  s.RandomView();
  s.Lights(1, 4);
  const V3 n = s.random.Direction();
  const double gap = s.scale * s.random.Uniform(6, 12);
  const V3 mirror = s.random.Chance(0.5) ? V3{1, 1, 1} : s.random.Colour(0.6, 1);
  s.Surface(s.random.Colour(0, 0.3), s.random.Colour(0, 0.1), mirror, s.random.LogUniform(1, 100));
  s.Plane(n, -Dot(n, s.centre) + gap);
  s.Plane(n, -Dot(n, s.centre) - gap);
  for (int k = s.random.Int(5, 30); k > 0; --k) {
    if (s.random.Chance(0.3)) s.Surface(s.random.Colour(0, 1), s.random.Colour(0, 0.1), s.random.Colour(0.5, 1), 20);
    if (s.random.Chance(0.7)) s.FreeSphere();
    else s.SphereOnEyeRay(1e-3, 0.2);
  }
  return s.Text();
}

// A mixed scene with a sphere whose colour overflows where it is lit.
std::string OverflowScene(std::uint64_t seed) {
  Random pick(seed);
  SceneMaker s(seed + 1, pick.Uniform(-10, 10) * pick.Direction(), pick.LogUniform(1e-2, 1e2));
  s.RandomView();
  s.RandomSurface();
  s.Lights(1, 2);
  for (int n = s.random.Int(5, 30); n > 0; --n) s.RandomShape();
  s.Light(s.view.From, {1e300, 1e300, 1e300});
  s.Surface({1e300, 1e300, 1e300}, {0, 0, 0}, {0, 0, 0}, 0);
  s.SphereOnEyeRay(0.01, 0.2);
  for (int n = s.random.Int(0, 10); n > 0; --n) s.RandomShape();
  return s.Text();
}

// Spheres whose distance from the origin and radius grow geometrically along
// a line, over hundreds of binary orders of magnitude: several equal spheres
// (of either sign of radius) at each place, now and then on both sides of
// the origin. The eye sits near the origin and looks along the line, so its
// rays pass every box of a hierarchy far deeper than an even spread builds.
std::string GeometricScene(std::uint64_t seed) {
  Random pick(seed);
  const int lowest = pick.Int(-60, 0), highest = pick.Int(250, 330);
  SceneMaker s(seed + 1, {0, 0, 0}, std::ldexp(1.0, lowest));
  const V3 line = s.random.Chance(0.3) ? V3{1, 0, 0} : s.random.Direction();
  const bool bothSides = s.random.Chance(0.5);
  const int copies = s.random.Int(1, 5);
  const double ratio = s.random.Uniform(1.0 / 16, 1.0 / 4);
  View& v = s.view;
  v.From = (s.scale * s.random.Uniform(-0.5, 0.5)) * s.random.Direction();
  v.At = v.From + (s.random.Chance(0.5) ? -1.0 : 1.0) * line + (0.2 * s.random.Uniform(0, 1)) * s.random.Direction();
  v.Up = Perpendicular(line);
  v.Angle = s.random.Uniform(20, 90);
  v.Width = s.random.Int(12, 24);
  v.Height = s.random.Int(10, 18);
  v.Background = s.random.Colour(0, 0.5);
  s.RandomSurface();
  s.Lights(1, 2);
  s.Light(v.From, s.random.Colour(0.2, 1));
  for (int i = lowest; i <= highest; ++i) {
    if (s.random.Chance(0.1)) s.RandomSurface();
    const double size = std::ldexp(1.0, i);
    const V3 c = ((bothSides && i % 2 != 0) ? size : -size) * line;
    for (int k = 0; k < copies; ++k) s.Sphere(c, (s.random.Chance(0.2) ? -ratio : ratio) * size);
  }
  return s.Text();
}

// Spheres at random binary exponents from -300 to +300, in every direction
// from the origin, some of them repeated, seen from near the origin.
std::string ExponentsScene(std::uint64_t seed) {
  Random pick(seed);
  SceneMaker s(seed + 1, {0, 0, 0}, 1);
  View& v = s.view;
  v.From = s.random.Uniform(0, 0.5) * s.random.Direction();
  v.At = v.From + s.random.Direction();
  v.Up = s.random.Direction();
  v.Angle = s.random.Uniform(30, 120);
  v.Width = s.random.Int(12, 24);
  v.Height = s.random.Int(10, 18);
  v.Background = s.random.Colour(0, 0.5);
  s.RandomSurface();
  s.Light(v.From, s.random.Colour(0.2, 1));
  for (int n = s.random.Int(400, 1200); n > 0; --n) {
    if (s.random.Chance(0.02)) s.RandomSurface();
    const int exponent = s.random.Int(-300, 300);
    const double size = std::ldexp(1.0, exponent);
    const V3 c = (size * s.random.Uniform(0.5, 2)) * s.random.Direction();
    const double r = std::ldexp(s.random.Uniform(1, 2), exponent - s.random.Int(1, 6));
    for (int copies = s.random.Chance(0.2) ? s.random.Int(2, 5) : 1; copies > 0; --copies)
      s.Sphere(c, s.random.Chance(0.2) ? -r : r);
  }
  return s.Text();
}

std::string MakeScene(Family family, std::uint64_t seed) {
  switch (family) {
    case Family::Mixed:
      return MixedScene(seed);
    case Family::Grazing:
      return GrazingScene(seed);
    case Family::Isolated:
      return IsolatedScene(seed);
    case Family::InsideSphere:
      return InsideSphereScene(seed);
    case Family::FarAway:
      return FarAwayScene(seed);
    case Family::Touching:
      return TouchingScene(seed);
    case Family::Quadrics:
      return QuadricsScene(seed);
    case Family::Mirrors:
      return MirrorsScene(seed);
    case Family::Overflow:
      return OverflowScene(seed);
    case Family::Geometric:
      return GeometricScene(seed);
    case Family::Exponents:
      return ExponentsScene(seed);
  }
  return {};
}

// ---------------------------------------------------------------------------
// Running the engines.

struct Outcome {
  int Status = -1;
  std::string Console;
  std::string Image;
};

struct EngineCase {
  const char* Name;
  RenderOptions Options;
};

const EngineCase Reference{"the reference engine", {Engine::Reference, 1}};
const EngineCase FastEngines[] = {
    {"the fast engine on 1 thread", {Engine::Fast, 1}},
    {"the fast engine on 3 threads", {Engine::Fast, 3}},
    {"the fast engine on 8 threads", {Engine::Fast, 8}},
};

Outcome Run(const testing::TempDir& dir, const RenderOptions& options) {
  std::filesystem::remove(dir.File("d.tga"));
  Console console;
  Outcome outcome;
  outcome.Status = RunProgram({"d.scn"}, console, options);
  outcome.Console = console.Captured();
  outcome.Image = dir.Read("d.tga");
  return outcome;
}

/// Where two console texts part: the line number and both lines.
std::string ConsoleDifference(const std::string& expected, const std::string& actual) {
  std::istringstream e(expected), a(actual);
  std::string el, al;
  for (int line = 1;; ++line) {
    const bool moreE = static_cast<bool>(std::getline(e, el));
    const bool moreA = static_cast<bool>(std::getline(a, al));
    if (!moreE && !moreA) return "console text differs in its line ends\n";
    if (moreE != moreA || el != al)
      return "console line " + std::to_string(line) + ":\n  reference: " + (moreE ? el : "(end)") +
             "\n  this one:  " + (moreA ? al : "(end)") + "\n";
  }
}

std::string ImageDifference(const std::string& expected, const std::string& actual) {
  if (expected.size() != actual.size())
    return "image file of " + std::to_string(actual.size()) + " bytes, the reference's " +
           std::to_string(expected.size()) + "\n";
  size_t at = 0;
  while (expected[at] == actual[at]) ++at;
  return "image files differ first at byte " + std::to_string(at) + ": " +
         std::to_string(static_cast<unsigned char>(actual[at])) + " instead of " +
         std::to_string(static_cast<unsigned char>(expected[at])) + "\n";
}

/// What an engine did differently from the reference, or "" when nothing.
std::string Difference(const Outcome& expected, const Outcome& actual) {
  std::string text;
  if (actual.Status != expected.Status)
    text +=
        "exit status " + std::to_string(actual.Status) + ", the reference's " + std::to_string(expected.Status) + "\n";
  if (actual.Console != expected.Console) text += ConsoleDifference(expected.Console, actual.Console);
  if (actual.Image != expected.Image) text += ImageDifference(expected.Image, actual.Image);
  return text;
}

#ifndef _WIN32
/// The program of LUMIVEX_DIFFERENTIAL_BASELINE (another Linux build) on the
/// scene, as a process started through the shell.
Outcome RunBaseline(const testing::TempDir& dir, const char* program) {
  std::filesystem::remove(dir.File("d.tga"));
  const std::string command = "cd '" + dir.Path() + "' && '" + program + "' d.scn </dev/null >d.out 2>&1";
  const int raw = std::system(command.c_str());
  Outcome outcome;
  outcome.Status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128;
  outcome.Console = dir.Read("d.out");
  outcome.Image = dir.Read("d.tga");
  return outcome;
}
#endif

/// Renders the scene with every engine; returns the reference's outcome and
/// appends to `report` whatever an engine did differently.
Outcome CompareEngines(const std::string& scene, std::string& report) {
  testing::TempDir dir;
  dir.Write("d.scn", scene);
  testing::InDirectory here(dir.Path());
  const Outcome expected = Run(dir, Reference.Options);
  for (const EngineCase& engine : FastEngines) {
    const std::string difference = Difference(expected, Run(dir, engine.Options));
    if (!difference.empty()) report += std::string(engine.Name) + ": " + difference;
  }
#ifndef _WIN32
  if (const char* baseline = std::getenv("LUMIVEX_DIFFERENTIAL_BASELINE"); baseline != nullptr && *baseline != 0) {
    const std::string difference = Difference(expected, RunBaseline(dir, baseline));
    if (!difference.empty()) report += std::string("the baseline: ") + difference;
  }
#endif
  return expected;
}

int ScenesPerFamily() {
  const char* text = std::getenv("LUMIVEX_DIFFERENTIAL_SCENES");
  if (text == nullptr || *text == '\0') return 40;
  return std::max(1, std::atoi(text));
}

// ---------------------------------------------------------------------------

class DifferentialTest : public ::testing::TestWithParam<FamilyCase> {};

TEST_P(DifferentialTest, EnginesGiveTheSameFilesAndText) {
  const int scenes = ScenesPerFamily();
  int failures = 0, rendered = 0, overflowed = 0;
  for (int i = 0; i < scenes && failures < 3; ++i) {
    const std::uint64_t seed = 1000 * static_cast<std::uint64_t>(GetParam().Family) + static_cast<std::uint64_t>(i);
    const std::string scene = MakeScene(GetParam().Family, seed);
    std::string report;
    const Outcome reference = CompareEngines(scene, report);
    if (reference.Status == 0) ++rendered;
    if (reference.Console.find("Error in rendering: arithmetic overflow in line ") != std::string::npos) ++overflowed;
    if (report.empty()) continue;
    ++failures;
    ADD_FAILURE() << GetParam().Name << " scene with seed " << seed << ":\n" << report << "The scene:\n" << scene;
  }
  // The families are made so that most scenes render (or overflow): a
  // generator that made only broken scenes would compare nothing.
  if (GetParam().Family == Family::Overflow) EXPECT_GE(2 * overflowed, scenes) << "too few scenes overflowed";
  else EXPECT_GE(10 * rendered, 9 * scenes) << "too few scenes rendered";
}

INSTANTIATE_TEST_SUITE_P(
    Families, DifferentialTest,
    ::testing::Values(FamilyCase{"Mixed", Family::Mixed}, FamilyCase{"Grazing", Family::Grazing},
                      FamilyCase{"Isolated", Family::Isolated}, FamilyCase{"InsideSphere", Family::InsideSphere},
                      FamilyCase{"FarAway", Family::FarAway}, FamilyCase{"Touching", Family::Touching},
                      FamilyCase{"Quadrics", Family::Quadrics}, FamilyCase{"Mirrors", Family::Mirrors},
                      FamilyCase{"Overflow", Family::Overflow}, FamilyCase{"Geometric", Family::Geometric},
                      FamilyCase{"Exponents", Family::Exponents}),
    testing::CaseName);

// Pictures of lines long enough to be traced in pieces (512 pixels and more)
// on several threads: every piece of a line, its counts and an overflow in
// any piece of it come together as one line does on one thread.
TEST(DifferentialWideLinesTest, EnginesGiveTheSameFilesAndText) {
  const Family families[] = {Family::Mixed, Family::Mirrors, Family::Overflow};
  int overflowed = 0;
  for (std::uint64_t seed = 1; seed <= 9; ++seed) {
    const Family family = families[seed % 3];
    std::string scene = MakeScene(family, 1000 * static_cast<std::uint64_t>(family) + seed);
    // Wider and lower: 512 to 1400 pixels a line, two to six lines.
    const size_t at = scene.find("  resolution ");
    ASSERT_NE(at, std::string::npos);
    const size_t end = scene.find('\n', at);
    scene.replace(at, end - at,
                  "  resolution " + std::to_string(512 + 111 * seed) + " " + std::to_string(2 + seed % 5));
    std::string report;
    const Outcome reference = CompareEngines(scene, report);
    if (reference.Console.find("arithmetic overflow in line") != std::string::npos) ++overflowed;
    EXPECT_TRUE(report.empty()) << "seed " << seed << ":\n" << report << "The scene:\n" << scene;
  }
  EXPECT_GT(overflowed, 0) << "no overflowing line to hold the pieces to";
  // A sphere at the left end only, lit past the range of a double: the first
  // piece of the line overflows, the others are finite. Every ray is tested
  // against 2,000 planes far behind the eye, which no index holds, so that
  // the first piece, which stops at its first pixel that overflows, is done
  // long before the others: a line whose last piece to finish forgets the
  // overflow of an earlier one is written.
  std::string leftOnly =
      "viewpoint { from 0 0 -5 at 0 0 0 up 0 1 0 angle 60 aspect 600 resolution 1200 2 }\n"
      "light { 0 0 -5 1e300 1e300 1e300 }\nsurface { 0.5 0.5 0.5 0 0 0 0 0 0 0 }\n";
  for (int i = 0; i < 2000; ++i) leftOnly += "plane { 0 0 1 -100 }\n";
  leftOnly += "surface { 1e300 1e300 1e300 0 0 0 0 0 0 0 }\nsphere { -2.6 0 0 0.25 }\n";
  std::string report;
  const Outcome reference = CompareEngines(leftOnly, report);
  EXPECT_EQ(reference.Console.find("Error in rendering: arithmetic overflow in line 0") != std::string::npos, true)
      << reference.Console;
  EXPECT_TRUE(report.empty()) << report;
}

// Hundreds of small spheres spread evenly, which the grid walks, seen along
// the z axis (the middle column of eye rays has no x component) or from far
// beyond the grid's reach: those rays need the hierarchy, built when the
// first of them comes, on one thread or among several.
TEST(DifferentialLazyHierarchyTest, EnginesGiveTheSameFilesAndText) {
  for (std::uint64_t seed = 1; seed <= 4; ++seed) {
    const bool far = seed % 2 == 0;
    SceneMaker s(seed, V3{0, 0, 0}, 1);
    s.view.From = far ? V3{0.01, 0, -300} : V3{0, 0, -5};
    s.view.At = V3{0, 0, 0};
    s.view.Up = V3{0, 1, 0};
    s.view.Angle = far ? 1.2 : 60;
    s.view.Width = 33;
    s.view.Height = 25;
    s.view.Aspect = 33.0 / 25;
    s.RandomSurface();
    s.Lights(1, 3);
    for (int n = 0; n < 500; ++n) s.Sphere(2 * s.random.InBall(), s.random.Uniform(0.03, 0.1));
    std::string report;
    const Outcome reference = CompareEngines(s.Text(), report);
    EXPECT_EQ(reference.Status, 0) << reference.Console;
    EXPECT_TRUE(report.empty()) << "seed " << seed << ":\n" << report << "The scene:\n" << s.Text();
  }
}

// Five spheres at each x = -2^i, of radius 2^i / 8, for i = 0 to 330: the
// program itself (which always takes the fast engine) renders them, exits 0
// and writes the reference engine's bytes and text.
TEST(DeepSceneTest, TheProgramRendersItAsTheReferenceDoes) {
  std::string scene =
      "viewpoint { from 1 0 -20 at -1 0 0 up 0 1 0 angle 60 aspect 1 resolution 32 24 }\n"
      "surface { 0.7 0.5 0.3 0.1 0.1 0.1 0.3 0.3 0.3 10 }\nlight { 5 5 -5 1 1 1 }\n";
  for (int i = 0; i <= 330; ++i)
    for (int k = 0; k < 5; ++k)
      scene += "sphere { " + Number(-std::ldexp(1.0, i)) + " 0 0 " + Number(std::ldexp(1.0, i - 3)) + " }\n";
  testing::TempDir dir;
  dir.Write("d.scn", scene);
  const testing::RunResult program = testing::RunLumivex(dir.Path(), {"d.scn"});
  const std::string image = dir.Read("d.tga");
  testing::InDirectory here(dir.Path());
  const Outcome reference = lumivex::Run(dir, Reference.Options);
  EXPECT_EQ(reference.Status, 0) << reference.Console;
  EXPECT_EQ(program.Status, 0) << program.Output << program.Errors;
  EXPECT_EQ(program.Output, reference.Console);
  EXPECT_EQ(image.size(), 18u + 3 * 32 * 24);
  EXPECT_TRUE(image == reference.Image) << ImageDifference(reference.Image, image);
}

// With LUMIVEX_WRITE_SCENES naming a folder, the random scenes are written
// there (d<family>_<n>.scn), so that builds for other hosts can be held
// against this one: tools/check-determinism --windows <folder>/*.scn.
TEST(DifferentialScenes, WrittenForOtherBuilds) {
  const char* folder = std::getenv("LUMIVEX_WRITE_SCENES");
  if (folder == nullptr || *folder == '\0') GTEST_SKIP() << "LUMIVEX_WRITE_SCENES names no folder";
  for (int family = 0; family <= static_cast<int>(Family::Exponents); ++family) {
    for (int i = 0; i < ScenesPerFamily(); ++i) {
      const std::uint64_t seed = 1000 * static_cast<std::uint64_t>(family) + static_cast<std::uint64_t>(i);
      const std::string name = "d" + std::to_string(family) + "_" + std::to_string(i) + ".scn";
      std::FILE* file = std::fopen((std::filesystem::path(folder) / name).string().c_str(), "wb");
      ASSERT_NE(file, nullptr) << name;
      const std::string scene = MakeScene(static_cast<Family>(family), seed);
      EXPECT_EQ(std::fwrite(scene.data(), 1, scene.size(), file), scene.size());
      std::fclose(file);
    }
  }
}

// ---------------------------------------------------------------------------
// Runs that end in an error: every engine stops at the same point, with the
// same text and the same bytes in the file.

struct ErrorCase {
  const char* Name;
  std::string Scene;
  int Status;
  std::string LastLine;  ///< the console's last line
  size_t ImageBytes;     ///< what the image file holds at the end: 18 header bytes, 60 a line
};

void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.Name; }

// A light at the eye lights every point the eye sees; under this surface
// its colour times the diffuse colour is beyond the range of a double.
const std::string OverflowSurface = "surface { 1e300 1e300 1e300 0 0 0 0 0 0 0 }\nlight { 0 0 -5 1e300 1e300 1e300 }\n";
const std::string PlainSurface = "surface { 0.5 0.5 0.5 0.1 0.1 0.1 0.5 0.5 0.5 10 }\nlight { 5 5 -5 0.1 0.1 0.1 }\n";
const std::string View20x16 = "viewpoint { from 0 0 -5 at 0 0 0 up 0 1 0 angle 60 aspect 1.25 resolution 20 16 }\n";

class DifferentialErrorTest : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(DifferentialErrorTest, EnginesStopAlike) {
  std::string report;
  const Outcome reference = CompareEngines(GetParam().Scene, report);
  EXPECT_EQ(report, "");
  EXPECT_EQ(reference.Status, GetParam().Status);
  const std::string& text = reference.Console;
  const std::string last = GetParam().LastLine + "\n";
  EXPECT_TRUE(text.size() >= last.size() && text.compare(text.size() - last.size(), last.size(), last) == 0) << text;
  EXPECT_EQ(reference.Image.size(), GetParam().ImageBytes);
}

// Where the overflows happen was worked out by hand (python): the low sphere
// is first met by the eye rays of line 11, the sphere behind the eye first
// by the mirror's reflections of line 6, and the big sphere fills line 0.
INSTANTIATE_TEST_SUITE_P(
    Errors, DifferentialErrorTest,
    ::testing::Values(ErrorCase{"OverflowLowDown",
                                View20x16 + PlainSurface + "plane { 0 0 -1 3 }\n" + OverflowSurface +
                                    "sphere { 0 -1.2 0 0.5 }\n" + PlainSurface + "sphere { 1 1 0 0.3 }\n",
                                1, "Error in rendering: arithmetic overflow in line 11", 18 + 60 * 11},
                      ErrorCase{"OverflowInAReflection",
                                View20x16 + OverflowSurface + "sphere { 0 0 -15 3 }\n" +
                                    "surface { 0 0 0 0 0 0 1 1 1 0 }\nplane { 0 0 -1 3 }\n",
                                1, "Error in rendering: arithmetic overflow in line 6", 18 + 60 * 6},
                      ErrorCase{"OverflowInTheTopLine", View20x16 + OverflowSurface + "sphere { 0 0 0 3 }\n", 1,
                                "Error in rendering: arithmetic overflow in line 0", 18},
                      ErrorCase{"NoResolution",
                                "viewpoint { from 0 0 -5 at 0 0 0 up 0 1 0 angle 60 aspect 1 }\n" + PlainSurface +
                                    "sphere { 0 0 0 1 }\n",
                                103, "Runtime error 103 at TgaImage.WriteLine.", 0},
                      ErrorCase{"ViewpointWithoutCamera",
                                "viewpoint { from 1 2 3 at 1 2 3 up 0 1 0 angle 60 aspect 1 resolution 20 16 }\n" +
                                    PlainSurface + "sphere { 0 0 0 1 }\n",
                                1, "Error in viewpoint: from and at are the same point", 18}),
    testing::CaseName);

}  // namespace
}  // namespace lumivex
