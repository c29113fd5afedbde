// Lumivex: the precision of the intermediates within one formula.
// Every stored result is a double; within one formula the intermediates are
// carried in Real and rounded once, when the result is stored.
#pragma once

#include <limits>

namespace lumivex {

using Real = long double;  ///< the precision of intermediates within one formula

// The output's bytes are those of 64-bit-mantissa intermediates (the x87
// extended format); a long double of another width would change them silently.
static_assert(std::numeric_limits<Real>::digits == 64, "long double must carry a 64-bit mantissa");

}  // namespace lumivex
