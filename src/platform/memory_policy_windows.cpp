// Lumivex: memory policy on Windows.
#include "platform/memory_policy.h"

namespace lumivex {

// This host reads every scene as it scans it (InputFile::ReadWhole), so
// no limit is looked for.
bool MemoryIsLimited() { return false; }

// The C run time here gives freed blocks back as it sees fit.
void KeepFreedMemory() {}

}  // namespace lumivex
