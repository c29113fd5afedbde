// Lumivex: the camera basis and view scales, and the eye ray of a pixel.
#pragma once

#include <cstdint>

#include "geometry/vector.h"

namespace lumivex {

/// The viewpoint statements' values a camera is built from.
struct Viewpoint {
  Vector From;
  Vector At;
  Vector Up;
  double HalfAngle = 0;
  double Aspect = 0;
};

struct Camera {
  Vector Forward;
  Vector Right;
  Vector Upward;
  Vector Eye;
  double HorizontalScale = 0;
  double VerticalScale = 0;
};

/// Builds the camera from the viewpoint. A viewpoint that gives no camera
/// ends the run with "Error in viewpoint: ...".
Camera SetUpCamera(const Viewpoint& view);

/// The eye ray through the centre of pixel (x, y) of a width x height picture.
Ray EyeRay(const Camera& camera, std::uint16_t x, std::uint16_t y, std::uint16_t width,
           std::uint16_t height);

}  // namespace lumivex
