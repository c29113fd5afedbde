// Lumivex: the long double functions whose last bit decides the picture.
// The host's own versions are used where they are known to agree with the
// reference build (glibc, host_math.cpp); elsewhere (mingw-w64 on Windows,
// whose x87 code differs in the last bit, host_math_windows.cpp) the
// correctly rounded versions of numeric/correct_math.h take over, as they
// do for the software extended format (host_math_soft.cpp), where the
// logarithm is fyl2x's.
#pragma once

#include "numeric/real.h"

namespace lumivex {

/// e^x rounded to double.
double HostExpToDouble(Real x);
Real HostSin(Real x);
Real HostCos(Real x);
/// ln x.
Real HostLog(Real x);

}  // namespace lumivex
