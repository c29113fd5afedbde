// Lumivex render front end: the scene error report.
#include "cli/scene_error_report.h"

#include <algorithm>
#include <fstream>

#include "scene/scanner.h"

namespace lumivex::cli {

// Formats a scene error and fetches the source line it can quote. SceneErrorReport builds the
// message first and adds the quoted line and caret only when line, column and text are all known;
// SourceLine gets that text by counting line ends from the start of the file.
std::string SceneErrorReport(const ScenePlace& place, const std::optional<std::string>& source_line) {
  std::string report = place.File;
  if (place.Line > 0) report += ":" + std::to_string(place.Line);
  if (place.Line > 0 && place.Column > 0) report += ":" + std::to_string(place.Column);
  report += ": error: " + place.Message + "\n";
  if (place.Line <= 0 || place.Column <= 0 || !source_line) return report;
  const std::string& text = *source_line;
  report += " " + text + "\n ";
  // The caret line keeps the source's tabs, so that the caret stands under
  // the token whatever the tab stops.
  const size_t before = std::min(static_cast<size_t>(place.Column - 1), text.size());
  for (size_t i = 0; i < before; ++i) report += text[i] == '\t' ? '\t' : ' ';
  // A three-letter token gives "^~~". The marks stop at the end of the text, and an empty token or
  // one beyond the end still gets the caret.
  const size_t reach = std::max<size_t>(1, std::min(place.Token.size(), text.size() - std::min(before, text.size())));
  report += "^" + std::string(reach - 1, '~') + "\n";
  return report;
}

std::optional<std::string> SourceLine(const std::string& path, std::int64_t line) {
  std::ifstream in(path, std::ios::binary);
  if (!in || line < 1) return std::nullopt;
  std::string text;
  std::int64_t number = 1;
  for (int c = in.get(); c != EOF; c = in.get()) {
    if (c == '\r' || c == '\n') {
      if (c == '\r' && in.peek() == '\n') in.get();
      if (number == line) return text;
      ++number;
      text.clear();
      continue;
    }
    if (number == line && text.size() < Scanner::MaxLine) text.push_back(static_cast<char>(c));
  }
  if (number == line) return text;
  return std::nullopt;
}

}  // namespace lumivex::cli
