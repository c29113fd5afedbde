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

void UseExtendedPrecision() {
  unsigned short control = 0;
  __asm__ volatile("fnstcw %0" : "=m"(control));
  control = static_cast<unsigned short>((control & ~0x0F00u) | 0x0300u);  // precision 64 bits, round to nearest
  __asm__ volatile("fldcw %0" : : "m"(control));
}

// This host reads every scene as it scans it (InputFile::ReadWhole), so
// no limit is looked for.
bool MemoryIsLimited() { return false; }

// The C run time here gives freed blocks back as it sees fit.
void KeepFreedMemory() {}

}  // namespace lumivex
