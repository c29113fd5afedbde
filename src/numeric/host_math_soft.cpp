// Lumivex: e^x, sin x, cos x and ln x for Real in the software extended
// format: the correctly rounded versions, and the logarithm as fyl2x gives
// it, which is what the reference build's glibc computes.
#include "numeric/correct_math.h"
#include "numeric/host_math.h"

namespace lumivex {

double HostExpToDouble(Real x) { return CorrectExpToDouble(x); }
Real HostSin(Real x) { return CorrectSin(x); }
Real HostCos(Real x) { return CorrectCos(x); }
Real HostLog(Real x) { return LogAsX87(x); }

}  // namespace lumivex
