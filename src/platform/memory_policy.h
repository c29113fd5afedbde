// Lumivex: how the run spends memory: the host's limits, the freed blocks
// kept for later use, and the reserve that a report of exhausted memory needs.
#pragma once

namespace lumivex {

/// True when the process runs under a limit on its address space or its
/// data: memory may then run out early, and it is best spent on nothing
/// but what the run needs.
bool MemoryIsLimited();

/// Lets the run keep the memory it frees for its own later use rather than
/// give it back to the system at once: a block given back by a process that
/// has run threads makes every processor that ran one of them flush its
/// address translations, which costs tens of microseconds a block on a
/// virtual machine. The run frees nearly everything at its end, when the
/// system takes it all back anyway. Nothing under a memory limit, where a
/// freed block kept mapped could keep a larger one from being made.
void KeepFreedMemory();

/// Sets aside a reserve of memory that OutOfMemory gives back before it
/// reports (for the length of a run).
void KeepMemoryReserve();
/// Gives the reserve back (at the end of a run, or to report exhausted memory).
void DropMemoryReserve();

}  // namespace lumivex
