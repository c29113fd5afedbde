// Lumivex: Linux starts every thread with the x87 unit at 64-bit
// significands, rounding to nearest: nothing to set.
#include "numeric/extended_precision.h"

namespace lumivex {

void UseExtendedPrecision() {}

}  // namespace lumivex
