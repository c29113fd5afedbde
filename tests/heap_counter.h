// Lumivex tests: the heap allocations a thread makes, counted, so that a
// test can see that a search takes nothing from the heap (heap_counter.cpp
// replaces the test binary's operator new and delete for it).
#pragma once

namespace lumivex::testing {

/// Counts the calling thread's heap allocations from its making to its end.
class HeapAllocationCount {
 public:
  HeapAllocationCount();
  ~HeapAllocationCount();
  HeapAllocationCount(const HeapAllocationCount&) = delete;
  HeapAllocationCount& operator=(const HeapAllocationCount&) = delete;

  /// The allocations counted so far.
  long Count() const;
};

}  // namespace lumivex::testing
