// Lumivex: the pixel loop: eye rays traced and their colours made bytes.
#include "render/pixel_loop.h"

#include <cmath>

#include "render/camera.h"
#include "render/tracer.h"

namespace lumivex {

// 255 c lies in [0, 255]. Added to 2^63, where a long double's last place
// is worth 1, it is rounded to a whole number in the current rounding mode,
// as nearbyintl rounds it (the program never leaves round-to-nearest-even);
// taking 2^63 away again is exact. That is two additions where lrintl is a
// call into the library. A NaN, which no rendered line passes on, gives 0
// as lrintl's unspecified value did.
std::uint8_t ColourByte(double component) {
  constexpr Real WholeShift = 0x1p63L;
  Real c = component;
  if (c > 1) c = 1;
  if (!(c >= 0)) c = 0;
  const Real whole = (255 * c + WholeShift) - WholeShift;
  return static_cast<std::uint8_t>(static_cast<int>(static_cast<double>(whole)));
}

bool RenderPixels(const Camera& camera, const Tracer& tracer, std::uint16_t y, std::uint16_t x0, std::uint16_t x1,
                  std::uint16_t width, std::uint16_t height, std::uint8_t* bytes, TraceContext& context) {
  // Every pixel of the line shares its row's offset, and every line the
  // columns' offsets the camera keeps for the picture.
  const double row = RowOffset(camera, y, height);
  const bool columnsKept = camera.ColumnOffsets.size() == width;
  for (std::uint16_t x = x0; x < x1; ++x) {
    const double column = columnsKept ? camera.ColumnOffsets[x] : ColumnOffset(camera, x, width);
    const Ray eye = EyeRayAt(camera, column, row);
    context.Stats.EyeRays += 1;
    Vector colour;
    tracer.Trace(0, 1.0, eye, colour, context);
    if (!std::isfinite(colour.x) || !std::isfinite(colour.y) || !std::isfinite(colour.z)) return false;
    bytes[3 * x] = ColourByte(colour.z);
    bytes[3 * x + 1] = ColourByte(colour.y);
    bytes[3 * x + 2] = ColourByte(colour.x);
  }
  return true;
}

}  // namespace lumivex
