// Lumivex: the render entry.
#pragma once

#include <cstdint>
#include <functional>

#include "geometry/shape.h"
#include "geometry/statistics.h"

namespace lumivex {

struct SceneState;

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

}  // namespace lumivex
