// Lumivex render front end: the finished picture drawn in the terminal.
#pragma once

#include <string>

#include "cli/picture.h"

namespace lumivex::cli {

/// The picture scaled to `columns` characters across (never enlarged),
/// each character two pixels high: the upper half block in the upper
/// pixel's colour on the lower pixel's, in 24-bit colour codes.
std::string HalfBlockPreview(const Picture& picture, int columns);

}  // namespace lumivex::cli
