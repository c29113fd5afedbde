// Lumivex: a fatal error of the scene text, with the place where it was met.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "platform/fatal_error.h"

namespace lumivex {

/// Where in the scene text an error was met, and what it was.
struct ScenePlace {
  std::string File;
  std::int64_t Line = 0;    ///< the scanner's line count at the error
  std::int64_t Column = 0;  ///< of the first character of the last token, from 1; 0 when unknown
  std::string Message;      ///< the error's own text, without the place
  std::string Token;        ///< the text of the last token
};

/// A scene error: printed and ended on as any fatal condition (status 1,
/// the text as it stands), and carrying its place for front ends that show it.
class SceneError : public FatalError {
 public:
  SceneError(std::string text, ScenePlace place) : FatalError(ExitUsage, std::move(text)), Place(std::move(place)) {}

  ScenePlace Place;
};

}  // namespace lumivex
