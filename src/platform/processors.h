// Lumivex: how many processors this process may run on, and what else the host gives it.
#pragma once

namespace lumivex {

/// The processors in the process's affinity mask (at least 1).
unsigned UsableProcessors();

/// Gives the calling thread the x87 unit the arithmetic is written for:
/// 64-bit significands, rounding to nearest. Linux starts every thread so;
/// Windows may start a new thread at double precision.
void UseExtendedPrecision();

/// True when the process runs under a limit on its address space or its
/// data: memory may then run out early, and it is best spent on nothing
/// but what the run needs.
bool MemoryIsLimited();

}  // namespace lumivex
