// Lumivex: the camera.
#include "render/camera.h"

#include <cmath>

#include "numeric/host_math.h"
#include "platform/fatal_error.h"

namespace lumivex {
namespace {

[[noreturn]] void ViewpointError(const char* what) { FailWithLine(std::string("Error in viewpoint: ") + what); }

double Tangent(Real x) { return static_cast<double>(HostSin(x) / HostCos(x)); }

}  // namespace

Camera SetUpCamera(const Viewpoint& view) {
  Camera camera;
  // Normalise works in place, so the constant viewpoint's up vector is copied first.
  Vector U = view.Up;
  if (!Normalise(U)) ViewpointError("up vector is zero");
  const Vector sight = Sub(view.At, view.From);
  camera.Forward = sight;
  if (!Normalise(camera.Forward)) ViewpointError("from and at are the same point");
  // Tested on the unnormalised difference, which overflows to infinity when the two points lie too
  // far apart for a double.
  if (!std::isfinite(sight.x) || !std::isfinite(sight.y) || !std::isfinite(sight.z))
    ViewpointError("from and at are too far apart");
  camera.Right = Cross(U, camera.Forward);
  if (!Normalise(camera.Right)) ViewpointError("up is parallel to the view direction");
  Scale(-1.0, camera.Right);
  // Right and Forward are perpendicular unit vectors, so this is up with its part along the view
  // removed: up (0,1,0) and forward (0,0,1) give (0,1,0).
  camera.Upward = Cross(camera.Right, camera.Forward);
  Normalise(camera.Upward);
  camera.Eye = view.From;
  if (view.Aspect == 0) ViewpointError("aspect is zero");
  // The vertical scale is the tangent of the divided angle, not the divided tangent.
  camera.HorizontalScale = Tangent(view.HalfAngle);
  // The division relies on the zero test of Aspect above.
  camera.VerticalScale = Tangent(Real(view.HalfAngle) / view.Aspect);
  if (!std::isfinite(camera.HorizontalScale) || !std::isfinite(camera.VerticalScale))
    ViewpointError("angle gives no view");
  return camera;
}

double ColumnOffset(const Camera& camera, std::uint16_t x, std::uint16_t width) {
  // Half a pixel is added to reach the centre: with width 4, columns 0 and 3 give -0.75 and 0.75
  // times the scale.
  const double sx = x + 0.5;
  return static_cast<double>((2 * Real(sx) / width - 1) * camera.HorizontalScale);
}

double RowOffset(const Camera& camera, std::uint16_t y, std::uint16_t height) {
  const double sy = y + 0.5;
  // Negated because rows count downwards: row 0 of 4 lies at +0.75 times the scale.
  return static_cast<double>(-Real(camera.VerticalScale) * (2 * Real(sy) / height - 1));
}

void SetUpColumns(Camera& camera, std::uint16_t width) {
  camera.ColumnOffsets.resize(width);
  for (std::uint16_t x = 0; x < width; ++x) camera.ColumnOffsets[x] = ColumnOffset(camera, x, width);
}

Ray EyeRayAt(const Camera& camera, double column_offset, double row_offset) {
  // Forward has length 1, so offsets made from tangents add to it directly.
  Vector direction = Add(Combine(row_offset, camera.Upward, column_offset, camera.Right), camera.Forward);
  Normalise(direction);
  return Ray{camera.Eye, direction};
}

}  // namespace lumivex
