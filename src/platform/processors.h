// Lumivex: how many processors this process may run on, and what else the host gives it.
#pragma once

namespace lumivex {

/// The processors in the process's affinity mask (at least 1).
unsigned UsableProcessors();

/// Where the calling thread runs now: its processor's place among those of
/// the process's affinity mask, 0 when the host does not say.
unsigned ProcessorOfThisThread();

/// Moves the calling thread to processor k of the process's affinity mask
/// (counted round it), and leaves it free to move on from there: threads
/// started or woken together are then spread over the processors, where a
/// scheduler may have packed several onto one until it balanced them out.
/// Nothing where the host does not let a thread be moved.
void MoveThisThreadToProcessor(unsigned k);

/// Gives the calling thread the x87 unit the arithmetic is written for:
/// 64-bit significands, rounding to nearest. Linux starts every thread so;
/// Windows may start a new thread at double precision.
void UseExtendedPrecision();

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

}  // namespace lumivex
