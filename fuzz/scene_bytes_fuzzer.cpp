// Lumivex fuzzing: arbitrary bytes as a scene file, through the scanner, the
// parser, the actions and (when they get that far) the renderer.
//
// The picture is held at 4 x 4 by the command line, which overrides the
// size of the scene's resolution statement, so no input renders for long.
// A scene that renders is rendered by both engines, which must agree.
#include <cstddef>
#include <cstdint>
#include <string>

#include "outcome.h"

using namespace lumivex;
using namespace lumivex::fuzzing;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  MakeScratchDirectory();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
  const std::string scene(reinterpret_cast<const char*>(data), size);
  const std::vector<std::string> arguments = {SceneName, "-s", "-w4", "-h4"};
  const Outcome reference = RunScene(scene, arguments, RenderOptions{Engine::Reference, 1});
  CheckDocumentedEnd(reference, scene, 4, 4);
  if (reference.Status == 0) {
    const Outcome fast = RunScene(scene, arguments, RenderOptions{Engine::Fast, 2});
    CheckSameEnd(reference, fast, scene);
  }
  return 0;
}
