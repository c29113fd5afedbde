// Lumivex: the host library's e^x, sin x and cos x, which agree with the
// reference build to the last bit.
#include "numeric/host_math.h"

#include <cmath>

namespace lumivex {

double HostExpToDouble(Real x) { return static_cast<double>(std::exp(x)); }
Real HostSin(Real x) { return std::sin(x); }
Real HostCos(Real x) { return std::cos(x); }
Real HostLog(Real x) { return std::log(x); }

}  // namespace lumivex
