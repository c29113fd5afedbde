// Lumivex: the memory set aside for the report of exhausted memory.
#include <atomic>
#include <cstddef>
#include <cstdlib>

#include "platform/memory_policy.h"

namespace lumivex {

namespace {

constexpr size_t ReserveBytes = 64 * 1024;
// Memory can run out on several worker threads at once; each may drop the
// reserve, and only one may free it.
std::atomic<void*> reserve{nullptr};

}  // namespace

void KeepMemoryReserve() {
  if (reserve.load() == nullptr) reserve.store(std::malloc(ReserveBytes));
}

void DropMemoryReserve() { std::free(reserve.exchange(nullptr)); }

}  // namespace lumivex
