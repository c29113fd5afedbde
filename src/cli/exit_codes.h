// Lumivex render front end: its exit statuses, as its manual page lists them.
#pragma once

namespace lumivex::cli {

enum RenderStatus : int {
  RenderDone = 0,
  RenderUsage = 1,        ///< a wrong option or argument
  RenderSceneError = 2,   ///< the scene text or its rendering failed
  RenderSystemError = 3,  ///< a file could not be read or written, memory ran out
  RenderInterrupted = 130,
};

}  // namespace lumivex::cli
