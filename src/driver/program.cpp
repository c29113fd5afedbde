// Lumivex: one run of the program.
#include "driver/program.h"

#include "driver/command_line.h"
#include "driver/scene_state.h"
#include "platform/console.h"
#include "platform/fatal_error.h"
#include "scene/parser.h"

namespace lumivex {

void InitWorld(SceneState& scene, Console& console) {
  (void)scene;  // the image (0 by 0) and the empty lists are made with the scene
  console.Line(std::string(ProgramName) + ProgramVersion);
  for (int line = 2; line <= 5; ++line) console.Line();
  console.Flush();
}

void DoneWorld(SceneState& scene) {
  scene.LightList.Done();
  scene.ObjectList.Done();
  scene.Image->Done();
}

namespace {

// The run's own memory reserve, kept while the run lasts.
struct MemoryReserve {
  MemoryReserve() { KeepMemoryReserve(); }
  ~MemoryReserve() { DropMemoryReserve(); }
};

}  // namespace

int RunProgram(const std::vector<std::string>& arguments, Console& console,
               const RenderOptions& options) {
  const MemoryReserve reserve;
  try {
    auto scene = AllocateOrFail("InitWorld", [] { return std::make_unique<SceneState>(); });
    InitWorld(*scene, console);
    ReadCommandLine(*scene, arguments);
    scene->AntialiasMode = AntialiasMode::None;  // -a is checked, but every picture takes one ray a pixel
    ParseSceneFile(*scene, console, scene->InputName);
    Render(*scene, console, options);
    DoneWorld(*scene);
    console.Flush();
    return ExitSuccess;
  } catch (const FatalError& error) {
    console.Write(error.Text);
    console.Flush();
    return error.Status;
  } catch (const std::bad_alloc&) {
    // Memory ran out where no operation names the allocation.
    try {
      OutOfMemory("Lumivex");
    } catch (const FatalError& error) {
      console.Write(error.Text);
    } catch (const std::bad_alloc&) {
      console.Write("Runtime error 203 at Lumivex.\n");
    }
    console.Flush();
    return ExitOutOfMemory;
  }
}

}  // namespace lumivex
