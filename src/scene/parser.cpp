// Lumivex: the parser driver's entry.
#include "scene/parser.h"

#include <algorithm>
#include <memory>
#include <new>
#include <optional>

#include "platform/console.h"
#include "platform/fatal_error.h"
#include "platform/memory_policy.h"
#include "scene/scan_ahead.h"
#include "scene/scanner.h"
#include "scene/scene_actions.h"
#include "world/scene_state.h"

namespace lumivex {

namespace {

// Below this, starting threads costs more than they save.
constexpr size_t LeastBytesAhead = 64 * 1024;
// Above this the file is read as it is scanned: held whole, it would take
// memory in proportion to its size.
constexpr size_t MostBytesAhead = 64 * 1024 * 1024;
// More than this many helpers scan faster than the parser takes the tokens.
constexpr unsigned MostHelpers = 6;

// Tokens scanned ahead on helper threads where that pays, or none; the file
// is then read as it is scanned, as on one thread. The helpers come up while
// the file is read whole.
std::unique_ptr<ScanAhead> ScanAheadOf(InputFile& input, std::string& text, unsigned threads) {
  // Under a memory limit, the text held whole and the tokens scanned ahead
  // would take memory that the statements may need.
  if (threads <= 1 || MemoryIsLimited()) return nullptr;
  const std::optional<size_t> size = input.WholeSize(LeastBytesAhead, MostBytesAhead);
  if (!size) return nullptr;
  // No more helpers than there are pieces after the first.
  const unsigned most = std::min(threads - 1, MostHelpers);
  const size_t pieceBytes = ScanAhead::PieceBytesFor(*size, most);
  const auto helpers = static_cast<unsigned>(std::clamp<size_t>(*size / pieceBytes, 2, size_t{most} + 1) - 1);
  try {
    auto ahead = std::make_unique<ScanAhead>(helpers);
    if (!input.ReadWhole(text, LeastBytesAhead, MostBytesAhead) || !ScanAhead::Splittable(text)) return nullptr;
    ahead->Begin(text, pieceBytes);
    return ahead;
  } catch (const std::bad_alloc&) {
    return nullptr;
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
