// Lumivex: memory in WebAssembly. The module's heap grows as the run needs
// and is never given back, and no host limit applies but the heap's own.
#include "platform/memory_policy.h"

namespace lumivex {

bool MemoryIsLimited() { return false; }

void KeepFreedMemory() {}

}  // namespace lumivex
