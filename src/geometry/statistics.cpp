// Lumivex: the counters of a rendering.
#include "geometry/statistics.h"

namespace lumivex {

void Statistics::Accumulate(const Statistics& other) {
  for (const Counter& counter : Counters) this->*counter.Member += other.*counter.Member;
}

}  // namespace lumivex
