// Lumivex: the parser driver's entry and its error line.
#include "scene/parser.h"

#include <algorithm>
#include <memory>
#include <new>

#include "platform/console.h"
#include "platform/fatal_error.h"
#include "platform/processors.h"
#include "render/scene_state.h"
#include "scene/scan_ahead.h"
#include "scene/scanner.h"
#include "scene/scene_actions.h"

namespace lumivex {

void yyerror(const Scanner& scanner, std::string_view message) {
  FailWithLine(scanner.FileName + ": " + std::to_string(scanner.yylineno) + ": " +
               std::string(message) + " at or before '" + std::string(scanner.Text()) + "'.");
}

namespace {

// Below this, starting threads costs more than they save.
constexpr size_t LeastBytesAhead = 64 * 1024;
// Above this the file is read as it is scanned: held whole, it would take
// memory in proportion to its size.
constexpr size_t MostBytesAhead = 64 * 1024 * 1024;
// More than this many helpers scan faster than the parser takes the tokens.
constexpr unsigned MostHelpers = 6;

// Tokens scanned ahead on helper threads where that pays, or none.
std::unique_ptr<ScanAhead> ScanAheadOf(InputFile& input, std::string& text, unsigned threads) {
  // Under a memory limit, the text held whole and the tokens scanned ahead
  // would take memory that the statements may need.
  if (threads <= 1 || MemoryIsLimited() || !input.ReadWhole(text, LeastBytesAhead, MostBytesAhead) ||
      !ScanAhead::Splittable(text))
    return nullptr;
  const unsigned helpers = std::min(threads - 1, MostHelpers);
  try {
    return std::make_unique<ScanAhead>(text, helpers, ScanAhead::PieceBytesFor(text.size(), helpers));
  } catch (const std::bad_alloc&) {
    return nullptr;  // the file is read as it is scanned, as on one thread
  }
}

}  // namespace

void ParseSceneFile(SceneState& scene, Console& console, const std::string& name, unsigned threads) {
  Scanner scanner;
  scanner.FileName = scene.InputName;
  InputFile input;
  if (!input.Open(name)) yyerror(scanner, "IO Error opening input file");
  std::string text;
  const std::unique_ptr<ScanAhead> ahead = ScanAheadOf(input, text, threads);
  if (ahead != nullptr) {
    scanner.TakeTokensFrom(ahead.get());
  } else {
    std::string().swap(text);
    scanner.BindFile(&input);
  }
  SceneActions actions(scene, scanner);
  yyparse(scanner, actions);
  console.Line("Succesfully parsed input file " + name);
  console.Flush();
  input.Close();
}

}  // namespace lumivex
