// Lumivex: the render entry and the pixel loop.
#pragma once

#include <cstdint>
#include <functional>

#include "geometry/shape.h"
#include "geometry/statistics.h"

namespace lumivex {

struct Camera;
struct SceneState;
class Tracer;

enum class Engine {
  Reference,  ///< one thread, every ray tested against every shape in list order
  Fast,       ///< the same pictures and counts: an index over the shapes, all processors
};

struct RenderOptions {
  lumivex::Engine Engine = Engine::Fast;
  unsigned Threads = 0;  ///< 0: every processor the process may use
};

/// The threads a run with these options renders on (and scans its scene on).
unsigned ThreadsFor(const RenderOptions& options);

/// Called on the rendering thread after image line y is written and counted.
using LineWritten = std::function<void(std::uint16_t y)>;

/// Builds the camera, stores its view scales in the scene and renders every
/// line into the image file, adding each line's counters to the scene's.
void Render(SceneState& scene, const RenderOptions& options, const LineWritten& line_written);

/// Traces line y into `bytes` (blue, green, red per pixel), counting into
/// `context`. Returns false, leaving the line unfinished, when a pixel's
/// colour is not a finite number.
bool RenderLine(const Camera& camera, const Tracer& tracer, std::uint16_t y, std::uint16_t width,
                std::uint16_t height, std::uint8_t* bytes, TraceContext& context);

/// RenderLine for the pixels [x0, x1) of the line alone (`bytes` is the whole line).
bool RenderPixels(const Camera& camera, const Tracer& tracer, std::uint16_t y, std::uint16_t x0, std::uint16_t x1,
                  std::uint16_t width, std::uint16_t height, std::uint8_t* bytes, TraceContext& context);

/// A colour component as a byte: clamped to [0, 1], times 255, nearest (ties to even).
std::uint8_t ColourByte(double component);

}  // namespace lumivex
