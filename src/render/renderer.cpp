// Lumivex: the render entry.
#include "render/renderer.h"

#include <algorithm>
#include <memory>
#include <string>

#include "index/accelerated_objects.h"
#include "platform/fatal_error.h"
#include "platform/processors.h"
#include "platform/step_team.h"
#include "render/camera.h"
#include "render/line_pipeline.h"
#include "render/tracer.h"
#include "world/scene_state.h"

namespace lumivex {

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

// A scene this large takes longer to index than threads take to start.
constexpr size_t OwnBuildHelpersSize = 100000;

// The build team's own helpers: the threads the workers lent to the build
// leave unused, for a scene large enough. A small picture has few workers,
// and without helpers the index of a large scene would be built on one thread.
unsigned BuildHelpers(size_t shapes, unsigned threads, std::uint16_t width, std::uint16_t height) {
  const unsigned lent = LinePipeline::WorkersFor(width, height, threads);
  if (shapes < OwnBuildHelpersSize || lent >= threads) return 0;
  return threads - std::max(lent, 1u);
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
  StepTeam buildTeam(BuildHelpers(scene.ObjectList.Members(), threads, image.Width, image.Height));
  pipeline.StartWorkers(&buildTeam);
  const EngineSetUp engine = SetUpEngine(scene, options, threads, buildTeam);
  buildTeam.Release();
  const Tracer tracer(*engine.objects, scene.LightList, scene.Background);
  try {
    SetUpColumns(camera, image.Width);
    pipeline.Run(tracer, [&](std::uint16_t y, const LineResult& line) {
      if (!line.Finite) FailWithLine("Error in rendering: arithmetic overflow in line " + std::to_string(y));
      image.WriteLine(line.Bytes);
      scene.Statistics.Accumulate(line.Stats);
      line_written(y);
    });
  } catch (const std::bad_alloc&) {
    OutOfMemory("RenderPixels");
  }
}

}  // namespace lumivex
