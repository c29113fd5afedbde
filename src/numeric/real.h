// Lumivex: Real, the precision of intermediates within one formula, and the
// functions the program calls on it. Real is the x87 extended format: the
// host's long double where that is the format, else (LUMIVEX_SOFT_REAL, set
// by the build for such hosts and selectable natively) the software type
// with the same bits. The code calls real::sqrt and its kin, which are the
// host library's for long double and the software type's own otherwise.
#pragma once

#include <cmath>
#include <limits>

#include "numeric/soft_extended.h"

namespace lumivex {

#if LUMIVEX_SOFT_REAL
using Real = SoftExtended;
namespace real {
using soft::ceil;
using soft::fabs;
using soft::frexp;
using soft::isfinite;
using soft::isnan;
using soft::ldexp;
using soft::nearbyint;
using soft::sqrt;
}  // namespace real
#else
using Real = long double;
namespace real {
using std::ceil;
using std::fabs;
using std::frexp;
using std::isfinite;
using std::isnan;
using std::ldexp;
using std::nearbyint;
using std::sqrt;
}  // namespace real
#endif

// The output's bytes are those of 64-bit-mantissa intermediates (the x87
// extended format); a Real of another width would change them silently.
static_assert(std::numeric_limits<Real>::digits == 64, "Real must carry a 64-bit mantissa");

}  // namespace lumivex
