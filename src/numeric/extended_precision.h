// Lumivex: the x87 unit set as the arithmetic is written for it.
#pragma once

namespace lumivex {

/// Gives the calling thread the x87 unit the arithmetic is written for:
/// 64-bit significands, rounding to nearest. Linux starts every thread so;
/// Windows may start a new thread at double precision.
void UseExtendedPrecision();

}  // namespace lumivex
