// Lumivex: every formula of the geometry, the camera, the lights and the byte
// conversion against a second, deliberately plain evaluation written out
// here: long double intermediates in the documented order, one rounding to
// double where a value is stored. Results are compared as bit patterns.
//
// The exponential, sine and cosine are the host's long double functions
// where they agree with the reference build and correctly rounded ones
// elsewhere, as the program takes them (numeric/host_math.h).
//
// The inputs come from a fixed-seed generator, so they are the same table on
// every run. Each test also shows that the table tells the documented order
// apart from its likely slips (another grouping, a double intermediate,
// powl): every such variant, written out here too, gives a different double
// for at least one input. A table that could not see the slip fails.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "geometry/object_list.h"
#include "geometry/plane.h"
#include "geometry/quadric.h"
#include "geometry/sphere.h"
#include "geometry_fixture.h"
#include "numeric/host_math.h"
#include "plain_formulas.h"
#include "render/camera.h"
#include "render/pixel_loop.h"
#include "render/renderer.h"
#include "render/tracer.h"
#include "scene/scanner.h"
#include "scene/scene_actions.h"
#include "shared_cases.h"
#include "world/light.h"
#include "world/scene_state.h"

namespace lumivex {
namespace {

using testing::D;
using testing::L;
using testing::Pi;
using testing::PlainCross;
using testing::PlainDot;
using testing::PlainLength;
using testing::PlainScaledSum;
using testing::PlainSub;
using testing::PlainUnit;
using testing::TraceBench;

std::uint64_t Bits(double v) { return std::bit_cast<std::uint64_t>(v); }

constexpr size_t Cases = 100000;

/// A fixed sequence of doubles with every mantissa bit in use: signs,
/// magnitudes over a few binades, and now and then a round number.
class Inputs {
 public:
  explicit Inputs(std::uint64_t seed) : state(seed) {}

  std::uint64_t Next() {
    std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  /// In (-2^span, 2^span), any sign.
  double Any(int span = 3) {
    const std::uint64_t r = Next();
    const double mantissa = 1 + static_cast<double>(r >> 12) * 0x1p-52;
    const int exponent = static_cast<int>((r >> 4) % static_cast<unsigned>(2 * span)) - span;
    return std::ldexp(mantissa, exponent) * ((r & 1) ? -1 : 1);
  }
  /// In [lo, hi).
  double Between(double lo, double hi) { return lo + (hi - lo) * static_cast<double>(Next() >> 11) * 0x1p-53; }
  Vector AnyVector(int span = 3) { return {Any(span), Any(span), Any(span)}; }

 private:
  std::uint64_t state;
};

/// The first case where the code and the plain evaluation differ, or "".
template <class Code, class Plain>
std::string FirstDifference(size_t cases, Code code, Plain plain) {
  for (size_t i = 0; i < cases; ++i) {
    const std::vector<double> got = code(i), want = plain(i);
    if (got.size() != want.size())
      return "case " + std::to_string(i) + ": " + std::to_string(got.size()) + " values, expected " +
             std::to_string(want.size());
    for (size_t k = 0; k < got.size(); ++k)
      if (Bits(got[k]) != Bits(want[k])) {
        char text[200];
        std::snprintf(text, sizeof text, "case %zu value %zu: %a, expected %a", i, k, got[k], want[k]);
        return text;
      }
  }
  return "";
}

/// Checks code against plain on every case, and that each named variant
/// differs from plain on at least one case.
template <class Values>
void ExpectPlainAndDiscriminating(size_t cases, const std::function<Values(size_t)>& code,
                                  const std::function<Values(size_t)>& plain,
                                  const std::vector<std::pair<const char*, std::function<Values(size_t)>>>& variants) {
  EXPECT_EQ(FirstDifference(cases, code, plain), "");
  for (const auto& [name, variant] : variants)
    EXPECT_NE(FirstDifference(cases, variant, plain), "")
        << "the inputs cannot tell " << name << " from the documented order";
}

using Values = std::vector<double>;
using Formula = std::function<Values(size_t)>;

// ---------------------------------------------------------------------------

TEST(FormulaBitsTest, VectorFormulas) {
  std::vector<Vector> a, b;
  std::vector<double> s, t;
  Inputs in(1);
  for (size_t i = 0; i < Cases; ++i) {
    a.push_back(in.AnyVector());
    b.push_back(in.AnyVector());
    s.push_back(in.Any());
    t.push_back(in.Any());
  }
  ExpectPlainAndDiscriminating<Values>(
      Cases, [&](size_t i) { return Values{Dot(a[i], b[i])}; }, [&](size_t i) { return Values{PlainDot(a[i], b[i])}; },
      {{"x + (y + z)",
        [&](size_t i) { return Values{D(L(a[i].x) * b[i].x + (L(a[i].y) * b[i].y + L(a[i].z) * b[i].z))}; }},
       {"a double partial sum",
        [&](size_t i) { return Values{D(L(D(L(a[i].x) * b[i].x + L(a[i].y) * b[i].y)) + L(a[i].z) * b[i].z)}; }}});
  ExpectPlainAndDiscriminating<Values>(
      Cases, [&](size_t i) { return Values{Length(a[i])}; }, [&](size_t i) { return Values{PlainLength(a[i])}; },
      {{"x + (y + z)", [&](size_t i) {
          return Values{D(std::sqrt(L(a[i].x) * a[i].x + (L(a[i].y) * a[i].y + L(a[i].z) * a[i].z)))};
        }}});
  ExpectPlainAndDiscriminating<Values>(
      Cases,
      [&](size_t i) {
        Vector v = a[i];
        Normalise(v);
        return Values{v.x, v.y, v.z};
      },
      [&](size_t i) {
        const Vector v = PlainUnit(a[i]);
        return Values{v.x, v.y, v.z};
      },
      {{"a product with the reciprocal", [&](size_t i) {
          const L r = 1 / L(PlainLength(a[i]));
          return Values{D(a[i].x * r), D(a[i].y * r), D(a[i].z * r)};
        }}});
  ExpectPlainAndDiscriminating<Values>(
      Cases,
      [&](size_t i) {
        const Vector c = Cross(a[i], b[i]);
        return Values{c.x, c.y, c.z};
      },
      [&](size_t i) {
        const Vector c = PlainCross(a[i], b[i]);
        return Values{c.x, c.y, c.z};
      },
      {});
  ExpectPlainAndDiscriminating<Values>(
      Cases,
      [&](size_t i) {
        const Vector c = Combine(s[i], a[i], t[i], b[i]);
        const Vector d = AddScaled(s[i], a[i], b[i]);
        return Values{c.x, c.y, c.z, d.x, d.y, d.z};
      },
      [&](size_t i) {
        return Values{D(L(s[i]) * a[i].x + L(t[i]) * b[i].x), D(L(s[i]) * a[i].y + L(t[i]) * b[i].y),
                      D(L(s[i]) * a[i].z + L(t[i]) * b[i].z), D(L(s[i]) * a[i].x + b[i].x),
                      D(L(s[i]) * a[i].y + b[i].y),           D(L(s[i]) * a[i].z + b[i].z)};
      },
      {{"a double product", [&](size_t i) {
          return Values{D(s[i] * a[i].x + L(t[i]) * b[i].x),    D(L(s[i]) * a[i].y + L(t[i]) * b[i].y),
                        D(L(s[i]) * a[i].z + L(t[i]) * b[i].z), D(s[i] * a[i].x + b[i].x),
                        D(L(s[i]) * a[i].y + b[i].y),           D(L(s[i]) * a[i].z + b[i].z)};
        }}});
}

/// The T values a shape pushes, head first.
Values Hits(Shape& shape, const Ray& ray) {
  TraceBench bench;
  HitList hits;
  HitList* handle = &hits;
  shape.Intersect(ray, handle, bench.Context);
  Values ts;
  for (const Hit* h = hits.Head; h != nullptr; h = h->Next) ts.push_back(h->T);
  return ts;
}

/// The roots a shape pushes: the far one first, each only beyond 1e-7L.
Values Roots(L p, double s) {
  Values ts;
  const double t1 = D(p + s), t2 = D(p - s);
  if (t2 > 1e-7L) ts.push_back(t2);
  if (t1 > 1e-7L) ts.push_back(t1);
  return ts;
}

TEST(FormulaBitsTest, SphereRoots) {
  // Rays from around the origin towards a sphere of radius about 1 on the
  // z axis, many of them grazing it, where the disc is small and every bit
  // shows.
  std::vector<Vector> centre, origin, direction;
  std::vector<double> radius;
  Inputs in(2);
  for (size_t i = 0; i < Cases; ++i) {
    // Every other sphere is far away and small, where r^2 - L.L is rounded.
    const double far = i % 2 == 0 ? 1 : in.Between(60, 2000);
    centre.push_back({in.Any(1), in.Any(1), far * (4 + in.Any(1))});
    radius.push_back(in.Between(0.5, 2));
    origin.push_back(in.AnyVector(1));
    const Vector aim{centre.back().x + radius.back() * in.Between(-1.05, 1.05), centre.back().y, centre.back().z};
    direction.push_back(PlainUnit(PlainSub(aim, origin.back())));
  }
  auto sphere = [&](size_t i, auto disc_of) {
    const double r2 = D(L(radius[i]) * radius[i]);
    const Vector l = PlainSub(centre[i], origin[i]);
    const double ll = PlainDot(l, l), tca = PlainDot(l, direction[i]);
    const double disc = disc_of(r2, ll, tca);
    if (!(disc > 0)) return Values{};
    return Roots(tca, D(std::sqrt(L(disc))));
  };
  ExpectPlainAndDiscriminating<Values>(
      Cases,
      [&](size_t i) {
        Sphere shape(centre[i], radius[i]);
        return Hits(shape, Ray{origin[i], direction[i]});
      },
      [&](size_t i) {
        return sphere(i, [](double r2, double ll, double tca) { return D((L(r2) - ll) + L(tca) * tca); });
      },
      {{"r2 - (LL - tca tca)",
        [&](size_t i) {
          return sphere(i, [](double r2, double ll, double tca) { return D(L(r2) - (ll - L(tca) * tca)); });
        }},
       {"a double r2 - LL", [&](size_t i) {
          return sphere(i, [](double r2, double ll, double tca) { return D(L(D(L(r2) - ll)) + L(tca) * tca); });
        }}});
}

struct QuadricCase {
  double q[10];
  Vector o, v;
};

/// a t^2 + 2 b t + c along the ray, and its roots.
Values PlainQuadricRoots(const QuadricCase& k, int variant) {
  const double A = k.q[0], B = k.q[1], C = k.q[2], D_ = k.q[3], E = k.q[4], F = k.q[5], G = k.q[6], H = k.q[7],
               I = k.q[8], J = k.q[9];
  const double B2 = D(2 * L(B)), C2 = D(2 * L(C)), D2 = D(2 * L(D_)), F2 = D(2 * L(F)), G2 = D(2 * L(G)),
               I2 = D(2 * L(I));
  const Vector& O = k.o;
  const Vector& V = k.v;
  const L ax = ((A * L(V.x) + B2 * L(V.y)) + C2 * L(V.z)) * V.x, ay = (E * L(V.y) + F2 * L(V.z)) * V.y,
          az = (L(V.z) * V.z) * H;
  const double a = variant == 1 ? D(ax + (ay + az)) : D((ax + ay) + az);
  const L bx = (((A * L(O.x) + B * L(O.y)) + C * L(O.z)) + D_) * V.x;
  const L byFactor = ((B * L(O.x) + E * L(O.y)) + F * L(O.z)) + G;
  const L by = (variant == 2 ? L(D(byFactor)) : byFactor) * V.y;
  const L bz = (((C * L(O.x) + F * L(O.y)) + H * L(O.z)) + I) * V.z;
  const double b = D((bx + by) + bz);
  const double c = D(((((A * L(O.x) + B2 * L(O.y)) + C2 * L(O.z)) + D2) * O.x +
                      ((E * L(O.y) + F2 * L(O.z)) + G2) * O.y + (H * L(O.z) + I2) * O.z) +
                     J);
  if (a == 0) {
    if (b == 0) return {};
    const double t = D(-(c / (2 * L(b))));
    return t > 1e-7L ? Values{t} : Values{};
  }
  const double p = D(-(b / L(a))), q = D(c / L(a));
  const double disc = variant == 3 ? p * p - q : D(L(p) * p - q);
  if (disc < 0 || std::isnan(disc)) return {};
  return Roots(p, D(std::sqrt(L(disc))));
}

TEST(FormulaBitsTest, QuadricRootsAndNormal) {
  std::vector<QuadricCase> cases;
  std::vector<Vector> points;
  Inputs in(3);
  for (size_t i = 0; i < Cases; ++i) {
    QuadricCase k{};
    for (double& c : k.q) c = in.Any(2);
    k.q[9] = -std::fabs(k.q[9]) * 4;  // most rays start inside and find a root
    k.o = in.AnyVector(1);
    k.v = PlainUnit(in.AnyVector(1));
    cases.push_back(k);
    points.push_back(in.AnyVector(2));
  }
  auto shape = [&](size_t i) {
    const double* q = cases[i].q;
    return Quadric(q[0], q[1], q[2], q[3], q[4], q[5], q[6], q[7], q[8], q[9]);
  };
  ExpectPlainAndDiscriminating<Values>(
      Cases,
      [&](size_t i) {
        Quadric quadric = shape(i);
        return Hits(quadric, Ray{cases[i].o, cases[i].v});
      },
      [&](size_t i) { return PlainQuadricRoots(cases[i], 0); },
      {{"a summed ax + (ay + az)", [&](size_t i) { return PlainQuadricRoots(cases[i], 1); }},
       {"a double factor in b", [&](size_t i) { return PlainQuadricRoots(cases[i], 2); }},
       {"a double discriminant", [&](size_t i) { return PlainQuadricRoots(cases[i], 3); }}});
  auto gradient = [&](size_t i, bool regrouped) {
    const double* q = cases[i].q;
    const L x = points[i].x, y = points[i].y, z = points[i].z;
    const Vector n{
        D(((q[0] * x + q[1] * y) + q[2] * z) + q[3]),
        regrouped ? D((q[1] * x + (q[4] * y + q[5] * z)) + q[6]) : D(((q[1] * x + q[4] * y) + q[5] * z) + q[6]),
        D(((q[2] * x + q[5] * y) + q[7] * z) + q[8])};
    const Vector u = PlainUnit(n);
    return Values{u.x, u.y, u.z};
  };
  ExpectPlainAndDiscriminating<Values>(
      Cases,
      [&](size_t i) {
        Vector n;
        shape(i).Normal(points[i], n);
        return Values{n.x, n.y, n.z};
      },
      [&](size_t i) { return gradient(i, false); },
      {{"(B x + (E y + F z)) + G", [&](size_t i) { return gradient(i, true); }}});
}

TEST(FormulaBitsTest, PlaneRoot) {
  std::vector<Vector> normal, origin, direction;
  std::vector<double> distance;
  Inputs in(4);
  for (size_t i = 0; i < Cases; ++i) {
    // One in four along an axis, the other components +0 or -0: the plane
    // takes those dot products in double, and must give the same bits.
    if (i % 4 == 0) {
      double c[3] = {in.Any() < 0 ? -0.0 : 0.0, in.Any() < 0 ? -0.0 : 0.0, in.Any() < 0 ? -0.0 : 0.0};
      c[in.Next() % 3] = in.Any();
      normal.push_back({c[0], c[1], c[2]});
    } else {
      normal.push_back(in.AnyVector());
    }
    distance.push_back(in.Any(4));
    origin.push_back(in.AnyVector(4));
    direction.push_back(PlainUnit(in.AnyVector()));
  }
  auto plain = [&](size_t i, bool double_sum) {
    const Vector n = PlainUnit(normal[i]);
    const double denom = PlainDot(n, direction[i]);
    if (denom == 0) return Values{};
    const double t = double_sum ? D(-(PlainDot(n, origin[i]) + distance[i]) / L(denom))
                                : D(-(L(PlainDot(n, origin[i])) + distance[i]) / denom);
    return t > 1e-7L ? Values{t} : Values{};
  };
  ExpectPlainAndDiscriminating<Values>(
      Cases,
      [&](size_t i) {
        Plane plane(normal[i], distance[i]);
        return Hits(plane, Ray{origin[i], direction[i]});
      },
      [&](size_t i) { return plain(i, false); }, {{"a double numerator", [&](size_t i) { return plain(i, true); }}});
}

TEST(FormulaBitsTest, DiffuseHighlightAndPower) {
  // One light, nothing to cast a shadow: the colour added is (f d) c per
  // component, with f the dot product with the full-length light vector,
  // then the white highlight exp(ln s * power).
  struct Case {
    Vector p, n, d, light, colour, start;
    Surface surface;
  };
  std::vector<Case> cases;
  Inputs in(5);
  for (size_t i = 0; i < Cases; ++i) {
    Case k;
    k.p = in.AnyVector(2);
    k.n = PlainUnit(in.AnyVector());
    k.d = PlainUnit(in.AnyVector());
    k.light = {k.p.x + 4 * k.n.x + in.Any(1), k.p.y + 4 * k.n.y + in.Any(1), k.p.z + 4 * k.n.z + in.Any(1)};
    k.colour = in.AnyVector(2);
    k.start = in.AnyVector(1);
    k.surface.Diffuse = in.AnyVector(1);
    k.surface.SpecularPower = i % 2 == 0 ? 0 : in.Between(1, 60);
    cases.push_back(k);
  }
  enum Variant { Documented, DTimesC, DoubleFD, DoubleTerm };
  auto plain = [&](size_t i, Variant variant) {
    const Case& k = cases[i];
    Vector c = k.start;
    const Vector l = PlainSub(k.light, k.p);
    const double f = PlainDot(k.n, l);
    if (f < 0 || PlainLength(l) == 0) return Values{c.x, c.y, c.z};
    const Vector lu = PlainUnit(l);
    auto term = [&](double d, double colour) -> L {
      switch (variant) {
        case DTimesC:
          return L(f) * (L(d) * colour);
        case DoubleFD:
          return L(D(L(f) * d)) * colour;
        case DoubleTerm:
          return L(D(L(f) * d * colour));
        default:
          return L(f) * d * colour;
      }
    };
    c = {D(L(c.x) + term(k.surface.Diffuse.x, k.colour.x)), D(L(c.y) + term(k.surface.Diffuse.y, k.colour.y)),
         D(L(c.z) + term(k.surface.Diffuse.z, k.colour.z))};
    if (k.surface.SpecularPower > 1e-7L) {
      const double twice = -2 * PlainDot(k.d, k.n);
      const Vector r =
          PlainUnit({D(L(twice) * k.n.x + k.d.x), D(L(twice) * k.n.y + k.d.y), D(L(twice) * k.n.z + k.d.z)});
      double s = PlainDot(r, lu);
      if (s > 1e-7L) {
        s = HostExpToDouble(HostLog(L(s)) * k.surface.SpecularPower);
        c = {D(L(c.x) + s), D(L(c.y) + s), D(L(c.z) + s)};
      }
    }
    return Values{c.x, c.y, c.z};
  };
  ExpectPlainAndDiscriminating<Values>(
      Cases,
      [&](size_t i) {
        const Case& k = cases[i];
        TraceBench bench;
        ObjectList nothing;
        LightingContext lighting{nothing, bench.Context};
        const PointLight light(k.light, k.colour);
        Vector c = k.start;
        ShadingPoint point(k.p, k.n, k.d);
        light.Illuminate(point, k.surface, c, lighting);
        return Values{c.x, c.y, c.z};
      },
      [&](size_t i) { return plain(i, Documented); },
      {{"f (d c)", [&](size_t i) { return plain(i, DTimesC); }},
       {"a double f d", [&](size_t i) { return plain(i, DoubleFD); }},
       {"the term rounded before the sum", [&](size_t i) { return plain(i, DoubleTerm); }}});
}

TEST(FormulaBitsTest, MirrorDirectionAndMirroredColour) {
  // D - 2 (D . N) N as one sum per component; then, at a hit lit by one
  // light, C + R F for the mirrored colour R (here the background), then
  // the ambient.
  struct Case {
    Vector d, n, light, colour, background;
    Surface surface;
  };
  std::vector<Case> cases;
  Inputs in(9);
  for (size_t i = 0; i < Cases / 4; ++i) {
    Case k;
    k.d = PlainUnit(in.AnyVector());
    k.n = PlainUnit(in.AnyVector());
    k.light = {4 * k.n.x + in.Any(1), 4 * k.n.y + in.Any(1), 4 * k.n.z + in.Any(1)};
    k.colour = {in.Between(0, 0.3), in.Between(0, 0.3), in.Between(0, 0.3)};
    k.background = {in.Between(0, 1), in.Between(0, 1), in.Between(0, 1)};
    k.surface.Diffuse = {in.Between(0, 1), in.Between(0, 1), in.Between(0, 1)};
    k.surface.Reflect = {in.Between(0.1, 1), in.Between(0.1, 1), in.Between(0.1, 1)};
    k.surface.Ambient = {in.Between(0, 0.1), in.Between(0, 0.1), in.Between(0, 0.1)};
    cases.push_back(k);
  }
  auto mirror = [](const Vector& d, const Vector& n, bool scaled_first) {
    const double twice = -2 * PlainDot(d, n);
    if (scaled_first) {
      const Vector s{D(L(twice) * n.x), D(L(twice) * n.y), D(L(twice) * n.z)};
      return Values{D(L(s.x) + d.x), D(L(s.y) + d.y), D(L(s.z) + d.z)};
    }
    return Values{D(L(twice) * n.x + d.x), D(L(twice) * n.y + d.y), D(L(twice) * n.z + d.z)};
  };
  ExpectPlainAndDiscriminating<Values>(
      cases.size(),
      [&](size_t i) {
        const Vector r = ReflectDirection(cases[i].d, cases[i].n);
        return Values{r.x, r.y, r.z};
      },
      [&](size_t i) { return mirror(cases[i].d, cases[i].n, false); },
      {{"(-2 (D . N)) N rounded, then + D", [&](size_t i) { return mirror(cases[i].d, cases[i].n, true); }}});
  auto shade = [&](size_t i, bool double_product) {
    const Case& k = cases[i];
    // The light's part at P = 0 with the normal facing the ray, as above.
    const Vector n = PlainDot(k.d, k.n) >= 0 ? Vector{-k.n.x, -k.n.y, -k.n.z} : k.n;
    const double f = PlainDot(n, k.light);
    Vector c{};
    if (f >= 0)
      c = {D(L(f) * k.surface.Diffuse.x * k.colour.x), D(L(f) * k.surface.Diffuse.y * k.colour.y),
           D(L(f) * k.surface.Diffuse.z * k.colour.z)};
    const Vector& r = k.background;
    const Vector& m = k.surface.Reflect;
    auto add = [&](double c_, double r_, double m_) {
      return double_product ? D(L(c_) + D(r_ * m_)) : D(L(c_) + L(r_) * m_);
    };
    c = {add(c.x, r.x, m.x), add(c.y, r.y, m.y), add(c.z, r.z, m.z)};
    const Vector& a = k.surface.Ambient;
    return Values{D(L(c.x) + a.x), D(L(c.y) + a.y), D(L(c.z) + a.z)};
  };
  ExpectPlainAndDiscriminating<Values>(
      cases.size(),
      [&](size_t i) {
        const Case& k = cases[i];
        ObjectList nothing;
        LightList lights;
        lights.AddLight(std::make_unique<PointLight>(k.light, k.colour));
        const Tracer tracer(nothing, lights, k.background);
        const Vector n = PlainDot(k.d, k.n) >= 0 ? Vector{-k.n.x, -k.n.y, -k.n.z} : k.n;
        TraceBench bench;
        Vector colour;
        tracer.Shade(0, 1.0, Vector{}, n, k.d, k.surface, colour, bench.Context);
        return Values{colour.x, colour.y, colour.z};
      },
      [&](size_t i) { return shade(i, false); }, {{"a double R F", [&](size_t i) { return shade(i, true); }}});
}

TEST(FormulaBitsTest, HighlightsAndReflectedRayShareOneMirrorDirection) {
  // Two lights and a mirror at one point: each highlight and the reflected
  // ray see the mirror direction a plain evaluation makes afresh for each.
  // The scene's only shape keeps the direction of every ray it is asked
  // about and is never hit; the last ray asked is the reflected one.
  class RayKeeper final : public Shape {
   public:
    std::uint32_t Intersect(const Ray& ray, HitList*& /*list*/, TraceContext& /*context*/) override {
      last = ray.Direction;
      return 0;
    }
    Vector last;
  };
  struct Case {
    Vector d, n, light[2], colour[2];
    Surface surface;
  };
  std::vector<Case> cases;
  Inputs in(10);
  for (size_t i = 0; i < Cases / 4; ++i) {
    Case k;
    k.d = PlainUnit(in.AnyVector());
    k.n = PlainUnit(in.AnyVector());
    if (PlainDot(k.d, k.n) >= 0) k.n = {-k.n.x, -k.n.y, -k.n.z};
    for (int j = 0; j < 2; ++j) {
      k.light[j] = {4 * k.n.x + in.Any(1), 4 * k.n.y + in.Any(1), 4 * k.n.z + in.Any(1)};
      k.colour[j] = {in.Between(0, 0.3), in.Between(0, 0.3), in.Between(0, 0.3)};
    }
    k.surface.Diffuse = {in.Between(0, 1), in.Between(0, 1), in.Between(0, 1)};
    k.surface.Reflect = {in.Between(0.1, 1), in.Between(0.1, 1), in.Between(0.1, 1)};
    k.surface.SpecularPower = in.Between(1, 60);
    cases.push_back(k);
  }
  auto plain = [&](size_t i, bool unit_mirror) {
    const Case& k = cases[i];
    const double twice = -2 * PlainDot(k.d, k.n);
    const Vector m = PlainScaledSum(twice, k.n, k.d);
    const Vector r = unit_mirror ? PlainUnit(m) : m;
    Vector c{};
    // The list is newest first: the light added last lights first.
    for (int j = 1; j >= 0; --j) {
      const Vector l = k.light[j];
      const double f = PlainDot(k.n, l);
      if (f < 0) continue;
      const Vector& d = k.surface.Diffuse;
      c = {D(L(c.x) + L(f) * d.x * k.colour[j].x), D(L(c.y) + L(f) * d.y * k.colour[j].y),
           D(L(c.z) + L(f) * d.z * k.colour[j].z)};
      const double s = PlainDot(r, PlainUnit(l));
      if (s > 1e-7L) {
        const double h = HostExpToDouble(HostLog(L(s)) * k.surface.SpecularPower);
        c = {D(L(c.x) + h), D(L(c.y) + h), D(L(c.z) + h)};
      }
    }
    // The reflected ray sees the black background, and the ambient is black:
    // neither changes the sum.
    return Values{c.x, c.y, c.z, r.x, r.y, r.z};
  };
  ExpectPlainAndDiscriminating<Values>(
      cases.size(),
      [&](size_t i) {
        const Case& k = cases[i];
        ObjectList shapes;
        auto keeper = std::make_unique<RayKeeper>();
        RayKeeper& seen = *keeper;
        shapes.AddShape(std::move(keeper), nullptr);
        LightList lights;
        for (int j = 0; j < 2; ++j) lights.AddLight(std::make_unique<PointLight>(k.light[j], k.colour[j]));
        const Tracer tracer(shapes, lights, Vector{});
        TraceBench bench;
        Vector colour;
        tracer.Shade(0, 1.0, Vector{}, k.n, k.d, k.surface, colour, bench.Context);
        return Values{colour.x, colour.y, colour.z, seen.last.x, seen.last.y, seen.last.z};
      },
      [&](size_t i) { return plain(i, true); },
      {{"the mirror direction left at its length", [&](size_t i) { return plain(i, false); }}});
}

TEST(FormulaBitsTest, PowerIsExpOfScaledLog) {
  std::vector<double> x, y;
  Inputs in(8);
  for (size_t i = 0; i < Cases; ++i) {
    x.push_back(in.Between(1e-7, 1));
    y.push_back(in.Between(0.5, 200));
  }
  ExpectPlainAndDiscriminating<Values>(
      Cases, [&](size_t i) { return Values{Power(x[i], y[i])}; },
      [&](size_t i) { return Values{HostExpToDouble(HostLog(L(x[i])) * y[i])}; },
      {{"powl", [&](size_t i) { return Values{D(std::pow(L(x[i]), L(y[i])))}; }},
       {"a double exponent", [&](size_t i) { return Values{HostExpToDouble(L(D(L(HostLog(L(x[i]))) * y[i])))}; }}});
}

TEST(FormulaBitsTest, HalfAngleCameraAndEyeRays) {
  // The two tangents of the half angle, the basis and the eye rays
  // (2 sx / w - 1) through every pixel of a small picture.
  struct Case {
    Vector from, at, up;
    double degrees, aspect;
    std::uint16_t width, height;
  };
  std::vector<Case> cases;
  Inputs in(6);
  for (size_t i = 0; i < 300; ++i)
    cases.push_back({in.AnyVector(2), in.AnyVector(2), in.AnyVector(1), in.Between(5, 150), in.Between(0.3, 3),
                     static_cast<std::uint16_t>(3 + in.Next() % 29), static_cast<std::uint16_t>(3 + in.Next() % 29)});
  enum Variant { Documented, DoubleSineCosine, DoubleDividedAngle, EyeGrouped, EyeDouble };
  auto tangent = [](L x, bool double_parts) {
    return double_parts ? D(L(std::sin(D(x))) / std::cos(D(x))) : D(L(HostSin(x)) / L(HostCos(x)));
  };
  auto plain = [&](size_t i, Variant variant) {
    const Case& k = cases[i];
    const double half = D((L(k.degrees) / 360) * Pi);
    const Vector u = PlainUnit(k.up);
    const Vector forward = PlainUnit(PlainSub(k.at, k.from));
    Vector right = PlainUnit(PlainCross(u, forward));
    right = {D(-1 * L(right.x)), D(-1 * L(right.y)), D(-1 * L(right.z))};
    const Vector upward = PlainUnit(PlainCross(right, forward));
    const double hs = tangent(half, variant == DoubleSineCosine);
    const double vs = variant == DoubleDividedAngle ? tangent(D(L(half) / k.aspect), false)
                                                    : tangent(L(half) / k.aspect, variant == DoubleSineCosine);
    Values out{half, hs, vs};
    for (std::uint16_t y = 0; y < k.height; ++y)
      for (std::uint16_t x = 0; x < k.width; ++x) {
        const double sx = x + 0.5, sy = y + 0.5;
        const L across = variant == EyeGrouped  ? (2 * L(sx) - k.width) / k.width
                         : variant == EyeDouble ? L(D(2 * L(sx) / k.width)) - 1
                                                : 2 * L(sx) / k.width - 1;
        const double h = D(across * hs);
        const double v = D(-L(vs) * (2 * L(sy) / k.height - 1));
        const Vector c{D(L(v) * upward.x + L(h) * right.x), D(L(v) * upward.y + L(h) * right.y),
                       D(L(v) * upward.z + L(h) * right.z)};
        const Vector d = PlainUnit({D(L(c.x) + forward.x), D(L(c.y) + forward.y), D(L(c.z) + forward.z)});
        out.insert(out.end(), {d.x, d.y, d.z});
      }
    return out;
  };
  auto code = [&](size_t i) {
    const Case& k = cases[i];
    SceneState scene;
    Scanner scanner{""};
    SceneActions(scene, scanner).Angle(k.degrees);
    const Camera camera = SetUpCamera(Viewpoint{k.from, k.at, k.up, scene.HalfAngle, k.aspect});
    Values out{scene.HalfAngle, camera.HorizontalScale, camera.VerticalScale};
    for (std::uint16_t y = 0; y < k.height; ++y)
      for (std::uint16_t x = 0; x < k.width; ++x) {
        const Ray ray = EyeRay(camera, x, y, k.width, k.height);
        out.insert(out.end(), {ray.Direction.x, ray.Direction.y, ray.Direction.z});
      }
    return out;
  };
  ExpectPlainAndDiscriminating<Values>(
      cases.size(), code, [&](size_t i) { return plain(i, Documented); },
      {{"double sine and cosine", [&](size_t i) { return plain(i, DoubleSineCosine); }},
       {"a double divided angle", [&](size_t i) { return plain(i, DoubleDividedAngle); }},
       {"(2 sx - w) / w", [&](size_t i) { return plain(i, EyeGrouped); }},
       {"a double 2 sx / w", [&](size_t i) { return plain(i, EyeDouble); }}});
}

TEST(FormulaBitsTest, HalfAngleOfManyAngles) {
  std::vector<double> degrees;
  Inputs in(7);
  for (size_t i = 0; i < Cases; ++i) degrees.push_back(in.Between(0.5, 179.5));
  ExpectPlainAndDiscriminating<Values>(
      Cases,
      [&](size_t i) {
        SceneState scene;
        Scanner scanner{""};
        SceneActions(scene, scanner).Angle(degrees[i]);
        return Values{scene.HalfAngle};
      },
      [&](size_t i) { return Values{D((L(degrees[i]) / 360) * Pi)}; },
      {{"(x pi) / 360", [&](size_t i) { return Values{D(L(degrees[i]) * Pi / 360)}; }},
       {"a double pi", [&](size_t i) { return Values{D((L(degrees[i]) / 360) * D(Pi))}; }}});
}

TEST(FormulaBitsTest, ColourBytesAtEveryHalf) {
  // 255 c is exact in long double (8 bits times 53), so the byte is the
  // nearest whole number, a half going to the even one; rounded to double
  // first, a c just beside a half lands on it. Every half step and its
  // neighbours, and the clamps.
  struct Case {
    double c;
    int byte;
  };
  std::vector<Case> cases{{-1e-300, 0}, {0, 0},    {1, 255}, {std::nextafter(1.0, 2.0), 255}, {1.5, 255}, {1.9, 255},
                          {1e300, 255}, {-0.0, 0}, {-0.5, 0}};
  for (int k = 0; k < 255; ++k) {
    const double half = D((k + 0.5L) / 255);  // nearest double to a half step
    for (double c : {std::nextafter(half, 0.0), half, std::nextafter(half, 1.0)}) {
      const L exact = 255 * L(c);  // exact
      const L whole = std::floor(exact);
      int byte = static_cast<int>(whole);
      if (exact - whole > 0.5L || (exact - whole == 0.5L && byte % 2 == 1)) ++byte;
      cases.push_back({c, byte});
    }
  }
  bool doubleWouldDiffer = false;
  for (const Case& k : cases) {
    EXPECT_EQ(ColourByte(k.c), k.byte) << std::hexfloat << k.c;
    const double rounded = D(255 * L(std::clamp(k.c, 0.0, 1.0)));
    if (std::nearbyint(rounded) != k.byte) doubleWouldDiffer = true;
  }
  EXPECT_TRUE(doubleWouldDiffer) << "no case tells a double 255 c apart";
}

}  // namespace
}  // namespace lumivex
