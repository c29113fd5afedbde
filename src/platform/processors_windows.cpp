// Lumivex: how many processors this process may run on, on Windows.
#include <windows.h>

#include <bit>
#include <thread>

#include "platform/processors.h"

namespace lumivex {

unsigned UsableProcessors() {
  DWORD_PTR process = 0;
  DWORD_PTR system = 0;
  if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) != 0) {
    const int count = std::popcount(static_cast<unsigned long long>(process));
    if (count > 0) return static_cast<unsigned>(count);
  }
  const unsigned hardware = std::thread::hardware_concurrency();
  return hardware > 0 ? hardware : 1;
}

// The threads are left where Windows puts them.
unsigned ProcessorOfThisThread() { return 0; }
bool StartOnProcessor(pthread_attr_t&, unsigned) { return false; }
void LeaveStartProcessor() {}

}  // namespace lumivex
