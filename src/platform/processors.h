// Lumivex: how many processors this process may run on, and what else the host gives it.
#pragma once

#include <pthread.h>

namespace lumivex {

/// The processors in the process's affinity mask (at least 1).
unsigned UsableProcessors();

/// Where the calling thread runs now: its processor's place among those of
/// the process's affinity mask, 0 when the host does not say.
unsigned ProcessorOfThisThread();

/// Makes a thread started with `attributes` start on processor k of the
/// process's affinity mask (counted round it), where a scheduler might start
/// it on its creator's processor and leave it waiting there while the
/// creator works; the thread then calls LeaveStartProcessor. False, with
/// nothing set, where the host lets no thread be started so.
bool StartOnProcessor(pthread_attr_t& attributes, unsigned k);

/// Lets the calling thread, started by StartOnProcessor, run on every
/// processor of the process's affinity mask again.
void LeaveStartProcessor();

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
