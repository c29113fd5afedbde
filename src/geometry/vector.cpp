// Lumivex: vectors, colours and rays.
#include "geometry/vector.h"

#include <cmath>

namespace lumivex {

// Measures a vector in Real, rounding once to double, and brings it to unit length by dividing by
// that rounded value.
double Length(const Vector& v) {
  return static_cast<double>(std::sqrt((Real(v.x) * v.x + Real(v.y) * v.y) + Real(v.z) * v.z));
}

bool Normalise(Vector& v) {
  const double length = Length(v);
  // Returns before any division, so v keeps its components.
  if (length == 0) return false;
  v.x = static_cast<double>(Real(v.x) / length);
  v.y = static_cast<double>(Real(v.y) / length);
  v.z = static_cast<double>(Real(v.z) / length);
  return true;
}

}  // namespace lumivex
