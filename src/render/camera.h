// Lumivex: the camera basis and view scales, and the eye ray of a pixel.
#pragma once

#include <cstdint>
#include <vector>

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
  /// ColumnOffset of every column of the picture being rendered, made once
  /// for it by SetUpColumns; empty until then.
  std::vector<double> ColumnOffsets;
};

/// Builds the camera from the viewpoint. A viewpoint that gives no camera
/// ends the run with "Error in viewpoint: ...".
Camera SetUpCamera(const Viewpoint& view);

/// How far right of the view's centre column x of a width-pixel picture lies,
/// in the camera's units: (2 sx / width - 1) times the horizontal scale.
double ColumnOffset(const Camera& camera, std::uint16_t x, std::uint16_t width);
/// How far up row y of a height-pixel picture lies.
double RowOffset(const Camera& camera, std::uint16_t y, std::uint16_t height);

/// Fills camera.ColumnOffsets for a picture `width` pixels wide.
void SetUpColumns(Camera& camera, std::uint16_t width);

/// The eye ray through the pixel at those offsets from the view's centre.
Ray EyeRayAt(const Camera& camera, double column_offset, double row_offset);

/// The eye ray through the centre of pixel (x, y) of a width x height picture.
inline Ray EyeRay(const Camera& camera, std::uint16_t x, std::uint16_t y, std::uint16_t width, std::uint16_t height) {
  return EyeRayAt(camera, ColumnOffset(camera, x, width), RowOffset(camera, y, height));
}

}  // namespace lumivex
