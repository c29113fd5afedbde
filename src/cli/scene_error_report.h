// Lumivex render front end: a scene error as compilers print theirs.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "scene/scene_error.h"

namespace lumivex::cli {

/// "FILE:LINE:COLUMN: error: MESSAGE", then the source line and a caret
/// under the token, as gcc and clang print them; without the column and
/// the caret where the column is unknown, and without the line where there
/// is none. `source_line` is the text of the error's line, if known.
std::string SceneErrorReport(const ScenePlace& place, const std::optional<std::string>& source_line);

/// Line `line` (from 1) of a scene file as the scanner reads it: lines end
/// at a CR (with an optional LF after it) or an LF, and only the first 255
/// characters of a line are taken. None when the file has no such line.
std::optional<std::string> SourceLine(const std::string& path, std::int64_t line);

}  // namespace lumivex::cli
