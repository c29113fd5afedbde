// Lumivex: how many processors this process may run on, and which one a thread runs on.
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

}  // namespace lumivex
