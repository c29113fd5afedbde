// Lumivex fuzzing: the scene text scanned ahead in pieces on helper threads
// must parse exactly as the plain scanner parses it, on every input.
//
// The first byte of an input gives the size of a piece (1 to 256 bytes),
// the second the number of helpers (0 to 3); the rest is the scene text,
// with any NUL or Ctrl-Z (which end the input early, so that such a text is
// never split) made a blank. Two checks on each input:
//  - the text parsed with the plain scanner and scanned ahead in pieces of
//    that size give the same scene, the same error and the same image file;
//  - the text repeated past the size from which the program scans a scene
//    file ahead gives, run by the program on three threads (scanned ahead)
//    and on one (the plain scanner), the same status, console text and
//    image bytes.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "outcome.h"
#include "platform/fatal_error.h"
#include "scene/parser.h"
#include "scene/scan_ahead.h"
#include "scene/scanner.h"
#include "scene/scene_actions.h"
#include "scene_text.h"
#include "world/scene_state.h"

using namespace lumivex;
using namespace lumivex::fuzzing;

namespace {

// The program scans a scene file ahead from this size on.
constexpr size_t ScannedAheadFrom = 64 * 1024;

// What a parse of the text left: the scene, the error, the image file.
struct Parsed {
  std::string Scene;
  std::string Error;
  Outcome Files;  // only the image fields are used
};

Parsed Parse(const std::string& text, int helpers, size_t pieceBytes) {
  Parsed parsed;
  parsed.Files = InScratch([&](Outcome&) {
    SceneState scene;
    scene.InputName = SceneName;
    scene.OutputName = SceneImage;
    {
      Scanner scanner(text);
      scanner.FileName = SceneName;
      std::unique_ptr<ScanAhead> ahead;
      if (helpers >= 0) {
        ahead = std::make_unique<ScanAhead>(text, static_cast<unsigned>(helpers), pieceBytes);
        scanner.TakeTokensFrom(ahead.get());
      }
      SceneActions actions(scene, scanner);
      try {
        yyparse(scanner, actions);
      } catch (const FatalError& error) {
        parsed.Error = std::to_string(error.Status) + " " + error.Text;
      }
    }
    scene.Image->Done();
    parsed.Scene = testing::SceneText(scene).Text();
    scene.ObjectList.Done();
    scene.LightList.Done();
  });
  return parsed;
}

void CheckPiecesParseAsPlain(const std::string& text, int helpers, size_t pieceBytes) {
  const Parsed plain = Parse(text, -1, 0);
  const Parsed ahead = Parse(text, helpers, pieceBytes);
  const auto fail = [&](const std::string& what) {
    Outcome shown = ahead.Files;
    shown.Output = "plain: " + plain.Error + plain.Scene + "\nscanned ahead: " + ahead.Error + ahead.Scene;
    Fail("scanned ahead in pieces of " + std::to_string(pieceBytes) + " bytes on " + std::to_string(helpers) +
             " helpers, the " + what + " differs from the plain scanner's",
         shown, text);
  };
  if (ahead.Error != plain.Error) fail("error");
  if (ahead.Scene != plain.Scene) fail("scene");
  if (ahead.Files.ImageExists != plain.Files.ImageExists || ahead.Files.Image != plain.Files.Image) fail("image file");
}

void CheckProgramScansAheadAsPlain(const std::string& text) {
  std::string large = text + "\n";
  while (large.size() <= ScannedAheadFrom) large += text + "\n";
  const std::vector<std::string> arguments = {SceneName, "-s", "-w4", "-h4"};
  const Outcome plain = RunScene(large, arguments, RenderOptions{Engine::Fast, 1});
  const Outcome ahead = RunScene(large, arguments, RenderOptions{Engine::Fast, 3});
  CheckSameEnd(plain, ahead, large);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  MakeScratchDirectory();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const size_t pieceBytes = size_t{data[0]} + 1;
  const int helpers = data[1] % 4;
  std::string text(reinterpret_cast<const char*>(data) + 2, size - 2);
  for (char& c : text)
    if (c == '\0' || c == '\x1a') c = ' ';
  CheckPiecesParseAsPlain(text, helpers, pieceBytes);
  CheckProgramScansAheadAsPlain(text);
  return 0;
}
