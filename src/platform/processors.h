// Lumivex: how many processors this process may run on.
#pragma once

namespace lumivex {

/// The processors in the process's affinity mask (at least 1).
unsigned UsableProcessors();

}  // namespace lumivex
