// Lumivex: the shading parameters that shapes link to.
#pragma once

#include "geometry/vector.h"

namespace lumivex {

/// Shading parameters of the shapes made under one surface statement.
struct Surface {
  Vector Diffuse;
  Vector Reflect;
  Vector Ambient;
  double SpecularPower = 0;
};

}  // namespace lumivex
