// Lumivex tests: the formulas written out a second time, deliberately
// plainly, for expectations that do not come from the code under test: long
// double intermediates in the documented order, one rounding to double
// where a value is stored. The sine and cosine are the program's own
// choice of long double functions (the host's, or correctly rounded ones
// where the host differs from the reference build).
#pragma once

#include <cmath>
#include <cstdint>

#include "geometry/vector.h"
#include "numeric/host_math.h"
#include "shared_cases.h"

namespace lumivex::testing {

using L = long double;

inline double D(L v) { return static_cast<double>(v); }

inline double PlainDot(const Vector& a, const Vector& b) { return D((L(a.x) * b.x + L(a.y) * b.y) + L(a.z) * b.z); }
inline double PlainLength(const Vector& v) { return D(std::sqrt((L(v.x) * v.x + L(v.y) * v.y) + L(v.z) * v.z)); }
inline Vector PlainSub(const Vector& a, const Vector& b) { return {D(L(a.x) - b.x), D(L(a.y) - b.y), D(L(a.z) - b.z)}; }
inline Vector PlainUnit(const Vector& v) {
  const double length = PlainLength(v);
  return {D(L(v.x) / length), D(L(v.y) / length), D(L(v.z) / length)};
}
inline Vector PlainCross(const Vector& a, const Vector& b) {
  return {D(L(a.y) * b.z - L(a.z) * b.y), D(L(a.z) * b.x - L(a.x) * b.z), D(L(a.x) * b.y - L(a.y) * b.x)};
}
/// (s a) + b per component.
inline Vector PlainScaledSum(double s, const Vector& a, const Vector& b) {
  return {D(L(s) * a.x + b.x), D(L(s) * a.y + b.y), D(L(s) * a.z + b.z)};
}

/// The eye, its basis and the two scales, from the viewpoint statements.
struct PlainView {
  Vector Eye, Forward, Right, Upward;
  double HorizontalScale = 0, VerticalScale = 0;

  PlainView(const Vector& from, const Vector& at, const Vector& up, double degrees, double aspect) : Eye(from) {
    const double half = D((L(degrees) / 360) * Pi);
    Forward = PlainUnit(PlainSub(at, from));
    const Vector r = PlainUnit(PlainCross(PlainUnit(up), Forward));
    Right = {-r.x, -r.y, -r.z};
    Upward = PlainUnit(PlainCross(Right, Forward));
    HorizontalScale = D(L(HostSin(L(half))) / L(HostCos(L(half))));
    VerticalScale = D(L(HostSin(L(half) / aspect)) / L(HostCos(L(half) / aspect)));
  }

  /// The unit direction through the centre of pixel (x, y).
  Vector Direction(int x, int y, int width, int height) const {
    const double sx = x + 0.5, sy = y + 0.5;
    const double h = D((2 * L(sx) / width - 1) * HorizontalScale);
    const double v = D(-L(VerticalScale) * (2 * L(sy) / height - 1));
    const Vector c{D(L(v) * Upward.x + L(h) * Right.x), D(L(v) * Upward.y + L(h) * Right.y),
                   D(L(v) * Upward.z + L(h) * Right.z)};
    return PlainUnit({D(L(c.x) + Forward.x), D(L(c.y) + Forward.y), D(L(c.z) + Forward.z)});
  }
};

/// A colour component as a byte: clamped to [0, 1] (a NaN to 1), 255 c in
/// long double to the nearest whole number, ties to even, each step written
/// out.
inline std::uint8_t PlainByte(double component) {
  L c = component;
  if (!(c <= 1)) c = 1;
  if (c < 0) c = 0;
  const L v = 255 * c;
  const L whole = std::floor(v);
  const L rest = v - whole;  // exact: v has at most 64 significant bits
  L rounded = whole;
  if (rest > 0.5L || (rest == 0.5L && std::fmod(whole, 2.0L) != 0)) rounded = whole + 1;
  return static_cast<std::uint8_t>(rounded);
}

}  // namespace lumivex::testing
