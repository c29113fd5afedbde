// Lumivex tests: the global operator new and delete of the test binary,
// replaced so that HeapAllocationCount can count the heap allocations of a
// thread. Every plain form of new and delete is replaced, so each pair stays
// malloc and free, also under the sanitizers; the aligned forms are left to
// the run time (the memory pool takes its chunks through them, and
// ChunkCount shows those).
#include "heap_counter.h"

#include <cstdlib>
#include <new>

namespace {
thread_local bool countingAllocations = false;
thread_local long allocationCount = 0;

void* CountedAllocate(std::size_t size) {
  if (countingAllocations) ++allocationCount;
  if (size == 0) size = 1;
  for (;;) {
    if (void* p = std::malloc(size)) return p;
    std::new_handler handler = std::get_new_handler();
    if (handler == nullptr) throw std::bad_alloc();
    handler();
  }
}

void* CountedAllocate(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return CountedAllocate(size);
  } catch (...) {
    return nullptr;
  }
}
}  // namespace

void* operator new(std::size_t size) { return CountedAllocate(size); }
void* operator new[](std::size_t size) { return CountedAllocate(size); }
void* operator new(std::size_t size, const std::nothrow_t& tag) noexcept { return CountedAllocate(size, tag); }
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return CountedAllocate(size, tag); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace lumivex::testing {

HeapAllocationCount::HeapAllocationCount() {
  allocationCount = 0;
  countingAllocations = true;
}

HeapAllocationCount::~HeapAllocationCount() { countingAllocations = false; }

long HeapAllocationCount::Count() const { return allocationCount; }

}  // namespace lumivex::testing
