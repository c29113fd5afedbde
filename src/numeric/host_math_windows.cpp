// Lumivex: e^x, sin x and cos x on Windows, where the C run time's x87 code
// differs from the reference build's in the last bit: the correctly rounded
// versions.
#include <cmath>

#include "numeric/correct_math.h"
#include "numeric/host_math.h"

namespace lumivex {

double HostExpToDouble(Real x) { return CorrectExpToDouble(x); }
Real HostSin(Real x) { return CorrectSin(x); }
Real HostCos(Real x) { return CorrectCos(x); }
Real HostLog(Real x) { return std::log(x); }

}  // namespace lumivex
