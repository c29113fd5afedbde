// Lumivex: vectors, colours and rays.
// Every stored result is a double; within one formula the intermediates are
// carried in long double and rounded once, when the result is stored. The
// formulas keep their order of evaluation, so results are the same on every
// build (the project compiles with -ffp-contract=off).
#pragma once

#include <cmath>

#include "numeric/real.h"

namespace lumivex {

/// A point, a direction or a colour (x, y, z = red, green, blue).
struct Vector {
  double x = 0, y = 0, z = 0;
};

/// A ray: the points Origin + t * Direction.
struct Ray {
  Vector Origin;
  Vector Direction;
};

/// ((V.x V.x + V.y V.y) + V.z V.z), square-rooted. Inline, like Normalise:
/// every normal, light direction and mirror direction takes one.
inline double Length(const Vector& v) {
  return static_cast<double>(real::sqrt((Real(v.x) * v.x + Real(v.y) * v.y) + Real(v.z) * v.z));
}

/// (A.x B.x + A.y B.y) + A.z B.z.
inline double Dot(const Vector& a, const Vector& b) {
  return static_cast<double>((Real(a.x) * b.x + Real(a.y) * b.y) + Real(a.z) * b.z);
}

inline Vector Add(const Vector& a, const Vector& b) {
  return {static_cast<double>(Real(a.x) + b.x), static_cast<double>(Real(a.y) + b.y),
          static_cast<double>(Real(a.z) + b.z)};
}

inline Vector Sub(const Vector& a, const Vector& b) {
  return {static_cast<double>(Real(a.x) - b.x), static_cast<double>(Real(a.y) - b.y),
          static_cast<double>(Real(a.z) - b.z)};
}

/// Multiplies each component of V by s, in place.
inline void Scale(double s, Vector& v) {
  v.x = static_cast<double>(Real(s) * v.x);
  v.y = static_cast<double>(Real(s) * v.y);
  v.z = static_cast<double>(Real(s) * v.z);
}

inline void Negate(Vector& v) {
  v.x = -v.x;
  v.y = -v.y;
  v.z = -v.z;
}

/// A x B.
inline Vector Cross(const Vector& a, const Vector& b) {
  return {static_cast<double>(Real(a.y) * b.z - Real(a.z) * b.y),
          static_cast<double>(Real(a.z) * b.x - Real(a.x) * b.z),
          static_cast<double>(Real(a.x) * b.y - Real(a.y) * b.x)};
}

/// Divides each component of V by `length`, in place: Normalise for a caller
/// that needed Length(V) itself and has it already.
inline void DivideByLength(double length, Vector& v) {
  v.x = static_cast<double>(Real(v.x) / length);
  v.y = static_cast<double>(Real(v.y) / length);
  v.z = static_cast<double>(Real(v.z) / length);
}

/// Divides V by its stored length, in place. Returns false, leaving V as it
/// was, when the length is exactly 0: such a vector has no direction.
inline bool Normalise(Vector& v) {
  const double length = Length(v);
  if (length == 0) return false;
  DivideByLength(length, v);
  return true;
}

/// Per component (a U) + (c V).
inline Vector Combine(double a, const Vector& u, double c, const Vector& v) {
  return {static_cast<double>(Real(a) * u.x + Real(c) * v.x), static_cast<double>(Real(a) * u.y + Real(c) * v.y),
          static_cast<double>(Real(a) * u.z + Real(c) * v.z)};
}

/// Per component (a V) + W.
inline Vector AddScaled(double a, const Vector& v, const Vector& w) {
  return {static_cast<double>(Real(a) * v.x + w.x), static_cast<double>(Real(a) * v.y + w.y),
          static_cast<double>(Real(a) * v.z + w.z)};
}

/// d mirrored about the plane whose normal is n: d - 2 (d . n) n.
inline Vector ReflectDirection(const Vector& d, const Vector& n) { return AddScaled(-2 * Dot(d, n), n, d); }

/// Origin + t Direction.
inline Vector PointAt(const Ray& r, double t) { return AddScaled(t, r.Direction, r.Origin); }

/// a if a > b, otherwise b (also when the two cannot be compared).
inline double Max(double a, double b) { return a > b ? a : b; }

}  // namespace lumivex
