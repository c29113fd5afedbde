// Lumivex: the host's limits on memory, and freed memory kept for later use.
#include "platform/memory_policy.h"

#include <sys/resource.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <initializer_list>

namespace lumivex {

bool MemoryIsLimited() {
  for (const int resource : {RLIMIT_AS, RLIMIT_DATA}) {
    rlimit limit{};
    if (getrlimit(resource, &limit) != 0 || limit.rlim_cur != RLIM_INFINITY) return true;
  }
  return false;
}

void KeepFreedMemory() {
#ifdef __GLIBC__
  if (MemoryIsLimited()) return;
  // Blocks up to glibc's largest threshold, 32 MiB, come from the heaps,
  // and a heap is trimmed only once 256 MiB lie free at its top.
  mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
  mallopt(M_TRIM_THRESHOLD, 256 * 1024 * 1024);
#endif
}

}  // namespace lumivex
