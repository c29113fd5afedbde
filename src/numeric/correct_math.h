// Lumivex: e^x, sin x and cos x correctly rounded to long double, for the
// hosts whose own functions differ from the reference build's in the last
// bit (numeric/host_math.h chooses).
#pragma once

#include "numeric/real.h"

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

}  // namespace lumivex
