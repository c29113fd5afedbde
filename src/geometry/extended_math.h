// Lumivex: the long double functions whose last bit decides the picture.
// The host's own versions are used where they are known to agree with the
// reference build (glibc); elsewhere (mingw-w64 on Windows, whose x87 code
// differs in the last bit) the correctly rounded versions below take over.
#pragma once

#include <cmath>

#include "geometry/vector.h"

namespace lumivex {

/// e^x, sin x and cos x rounded correctly to long double (to within a
/// rounding error of about 2^-115 before the last rounding), for the ranges
/// the program uses: e^x for |x| < 11000, sin and cos for every finite x;
/// outside them, and for infinities and NaNs, the host's functions.
Real CorrectExp(Real x);
/// CorrectExp(x) rounded to double, mostly without the long sum: the same
/// value, several times faster.
double CorrectExpToDouble(Real x);
Real CorrectSin(Real x);
Real CorrectCos(Real x);
/// ln x as the x87 unit's fyl2x instruction gives it, which is how glibc
/// takes a long double logarithm: log2 x times ln 2 rounded to 64 bits
/// (0xb17217f7d1cf79ac 2^-64), the product rounded once. Correctly rounded
/// in that sense for every positive finite x (to within about 2^-115 before
/// the rounding); zeros, negatives, infinities and NaNs as the unit gives
/// them.
Real LogAsX87(Real x);

#if LUMIVEX_SOFT_REAL
inline double HostExpToDouble(Real x) { return CorrectExpToDouble(x); }
inline Real HostSin(Real x) { return CorrectSin(x); }
inline Real HostCos(Real x) { return CorrectCos(x); }
inline Real HostLog(Real x) { return LogAsX87(x); }
#elif defined(_WIN32)
inline double HostExpToDouble(Real x) { return CorrectExpToDouble(x); }
inline Real HostSin(Real x) { return CorrectSin(x); }
inline Real HostCos(Real x) { return CorrectCos(x); }
inline Real HostLog(Real x) { return std::log(x); }
#else
inline double HostExpToDouble(Real x) { return static_cast<double>(std::exp(x)); }
inline Real HostSin(Real x) { return std::sin(x); }
inline Real HostCos(Real x) { return std::cos(x); }
inline Real HostLog(Real x) { return std::log(x); }
#endif

}  // namespace lumivex
