// Lumivex: the render entry and the pixel loop.
#include "render/renderer.h"

#include <cmath>
#include <memory>
#include <string>

#include "geometry/accelerated_objects.h"
#include "platform/fatal_error.h"
#include "platform/processors.h"
#include "platform/step_team.h"
#include "render/camera.h"
#include "render/line_pipeline.h"
#include "render/scene_state.h"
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

bool RenderLine(const Camera& camera, const Tracer& tracer, std::uint16_t y, std::uint16_t width,
                std::uint16_t height, std::uint8_t* bytes, TraceContext& context) {
  return RenderPixels(camera, tracer, y, 0, width, width, height, bytes, context);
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
    if (!std::isfinite(colour.x) || !std::isfinite(colour.y) || !std::isfinite(colour.z))
      return false;
    bytes[3 * x] = ColourByte(colour.z);
    bytes[3 * x + 1] = ColourByte(colour.y);
    bytes[3 * x + 2] = ColourByte(colour.x);
  }
  return true;
}

namespace {

// What the chosen engine searches and on how many threads.
struct EngineSetUp {
  std::unique_ptr<AcceleratedObjects> index;
  Shape* objects;
  unsigned threads = 1;
};

EngineSetUp SetUpEngine(SceneState& scene, const RenderOptions& options, unsigned threads, StepTeam& team) {
  EngineSetUp engine{nullptr, &scene.ObjectList, threads};
  if (options.Engine == Engine::Reference) return engine;
  engine.index = AllocateOrFail("AcceleratedObjects.Build", [&] {
    return std::make_unique<AcceleratedObjects>(scene.ObjectList, engine.threads, &team);
  });
  if (engine.index->Worthwhile()) engine.objects = engine.index.get();
  return engine;
}

}  // namespace

unsigned ThreadsFor(const RenderOptions& options) {
  if (options.Engine == Engine::Reference) return 1;
  return options.Threads != 0 ? options.Threads : UsableProcessors();
}

void Render(SceneState& scene, const RenderOptions& options, const LineWritten& line_written) {
  Camera camera = SetUpCamera(Viewpoint{scene.From, scene.At, scene.Up, scene.HalfAngle, scene.Aspect});
  scene.HorizontalScale = camera.HorizontalScale;
  scene.VerticalScale = camera.VerticalScale;
  TgaImage& image = *scene.Image;
  // A picture without a file to go to fails before any pixel is traced.
  if (!image.IsOpen) RuntimeError(ExitFileNotOpen, "TgaImage.WriteLine");

  const unsigned threads = ThreadsFor(options);
  LinePipeline pipeline(camera, image.Width, image.Height, threads);
  // The workers come up while the index is built, lent to bin its grid.
  // The team lets them go when the build is over, however it ends: it goes
  // before the pipeline, which joins them.
  StepTeam buildTeam(0);
  pipeline.StartWorkers(&buildTeam);
  const EngineSetUp engine = SetUpEngine(scene, options, threads, buildTeam);
  buildTeam.Release();
  const Tracer tracer(*engine.objects, scene.LightList, scene.Background);
  try {
    SetUpColumns(camera, image.Width);
    pipeline.Run(tracer, [&](std::uint16_t y, const LineResult& line) {
      if (!line.Finite)
        FailWithLine("Error in rendering: arithmetic overflow in line " + std::to_string(y));
      image.WriteLine(line.Bytes);
      scene.Statistics.Accumulate(line.Stats);
      line_written(y);
    });
  } catch (const std::bad_alloc&) {
    OutOfMemory("RenderPixels");
  }
}

}  // namespace lumivex
