// Lumivex: Windows may start a thread with the x87 unit at double
// precision; the arithmetic is written for 64-bit significands.
#include "numeric/extended_precision.h"

namespace lumivex {

void UseExtendedPrecision() {
  unsigned short control = 0;
  __asm__ volatile("fnstcw %0" : "=m"(control));
  control = static_cast<unsigned short>((control & ~0x0F00u) | 0x0300u);  // precision 64 bits, round to nearest
  __asm__ volatile("fldcw %0" : : "m"(control));
}

}  // namespace lumivex
