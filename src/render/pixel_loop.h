// Lumivex: the pixel loop: eye rays traced and their colours made bytes.
#pragma once

#include <cstdint>

#include "geometry/shape.h"

namespace lumivex {

struct Camera;
class Tracer;

/// Traces the pixels [x0, x1) of line y into `bytes`, the whole line (blue,
/// green, red per pixel), counting into `context`. Returns false, leaving
/// the line unfinished, when a pixel's colour is not a finite number.
bool RenderPixels(const Camera& camera, const Tracer& tracer, std::uint16_t y, std::uint16_t x0, std::uint16_t x1,
                  std::uint16_t width, std::uint16_t height, std::uint8_t* bytes, TraceContext& context);

/// A colour component as a byte: clamped to [0, 1], times 255, nearest (ties to even).
std::uint8_t ColourByte(double component);

}  // namespace lumivex
