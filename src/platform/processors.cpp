// Lumivex: how many processors this process may run on.
#include "platform/processors.h"

#include <sched.h>
#include <unistd.h>

#include <thread>

namespace lumivex {

unsigned UsableProcessors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    int count = CPU_COUNT(&set);
    if (count > 0) return static_cast<unsigned>(count);
  }
  unsigned hardware = std::thread::hardware_concurrency();
  return hardware > 0 ? hardware : 1;
}

namespace {

// The main thread's mask: the one the process was given (a thread's own
// may be narrower for a while).
bool AffinityOfThisProcess(cpu_set_t& allowed) {
  CPU_ZERO(&allowed);
  return sched_getaffinity(getpid(), sizeof allowed, &allowed) == 0 && CPU_COUNT(&allowed) > 0;
}

// Processor k of the mask, counted round it, as a mask of its own.
cpu_set_t NthProcessor(const cpu_set_t& allowed, unsigned k) {
  cpu_set_t one;
  CPU_ZERO(&one);
  unsigned place = k % static_cast<unsigned>(CPU_COUNT(&allowed));
  for (size_t cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (!CPU_ISSET(cpu, &allowed) || place-- > 0) continue;
    CPU_SET(cpu, &one);
    break;
  }
  return one;
}

}  // namespace

unsigned ProcessorOfThisThread() {
  cpu_set_t allowed;
  const int current = sched_getcpu();
  if (current < 0 || current >= CPU_SETSIZE || !AffinityOfThisProcess(allowed)) return 0;
  unsigned place = 0;
  for (size_t cpu = 0; cpu < static_cast<size_t>(current); ++cpu)
    if (CPU_ISSET(cpu, &allowed)) ++place;
  return place;
}

bool StartOnProcessor(pthread_attr_t& attributes, unsigned k) {
  cpu_set_t allowed;
  if (!AffinityOfThisProcess(allowed)) return false;
  const cpu_set_t one = NthProcessor(allowed, k);
  return pthread_attr_setaffinity_np(&attributes, sizeof one, &one) == 0;
}

void LeaveStartProcessor() {
  cpu_set_t allowed;
  if (AffinityOfThisProcess(allowed)) pthread_setaffinity_np(pthread_self(), sizeof allowed, &allowed);
}
}  // namespace lumivex
