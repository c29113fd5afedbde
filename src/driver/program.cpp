// Lumivex: one run of the program.
#include "driver/program.h"

#include <new>
#include <string_view>

#include "driver/command_line.h"
#include "driver/screens.h"
#include "platform/console.h"
#include "platform/fatal_error.h"
#include "platform/memory_policy.h"
#include "scene/parser.h"
#include "world/scene_state.h"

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

// Prints the fatal condition's text; the exit status is its own, or the
// console's failure if the text cannot be written.
int Report(Console& console, const FatalError& error, std::string_view text = {}) {
  char line[128];
  if (text.empty() && error.Text.empty() && error.Operation != nullptr)
    text = RuntimeErrorText(line, sizeof line, error.Status, error.Operation);
  try {
    console.Write(text.empty() ? std::string_view(error.Text) : text);
    console.Flush();
  } catch (const FatalError& failure) {
    return failure.Status;
  }
  return error.Status;
}

// Run-time error 203 at `operation`, reported without the heap, which is
// gone: the line is made on the stack and the console, unable to gather
// it, writes it out at once.
int ReportOutOfMemory(Console& console, const char* operation) {
  DropMemoryReserve();
  FatalError heapless(ExitOutOfMemory, {});
  heapless.Operation = operation;
  return Report(console, heapless);
}

}  // namespace

int RunProgram(const std::vector<std::string>& arguments, Console& console, const RenderOptions& options) {
  KeepFreedMemory();
  const MemoryReserve reserve;
  try {
    auto scene = AllocateOrFail("InitWorld", [] { return std::make_unique<SceneState>(); });
    InitWorld(*scene, console);
    ReadCommandLine(*scene, arguments);
    scene->AntialiasMode = AntialiasMode::None;  // -a is checked, but every picture takes one ray a pixel
    ParseSceneFile(*scene, console, scene->InputName, ThreadsFor(options));
    Render(*scene, options, [&](std::uint16_t y) {
      if (scene->ShowProgress) ShowProgressScreen(console, scene->InputName, y, scene->Statistics);
    });
    ShowFinalReport(console, scene->InputName, scene->Image->Width, scene->Image->Height, scene->Statistics);
    DoneWorld(*scene);
    console.Flush();
    return ExitSuccess;
  } catch (const FatalError& error) {
    return Report(console, error);
  } catch (const std::bad_alloc&) {
    // Memory ran out where no operation names the allocation.
    return ReportOutOfMemory(console, "Lumivex");
  }
}

int RunProgram(int argc, const char* const* argv, Console& console) {
  std::vector<std::string> arguments;
  try {
    arguments.assign(argv + 1, argv + argc);
  } catch (const std::bad_alloc&) {
    return ReportOutOfMemory(console, "ReadCommandLine");
  }
  return RunProgram(arguments, console);
}

}  // namespace lumivex
