// Lumivex render front end: a finished picture in memory and its file formats.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cli/render_request.h"

namespace lumivex::cli {

/// A picture as the renderer writes it: top line first, three bytes a pixel
/// in the order blue, green, red.
struct Picture {
  std::uint16_t Width = 0;
  std::uint16_t Height = 0;
  std::vector<std::uint8_t> Bgr;
};

/// The picture held by a TGA file as the renderer writes it (an 18-byte
/// header, then the lines); false for any other file.
bool ReadRenderedTga(const std::string& name, Picture& picture);

/// The picture's bytes in a format: PNG (8-bit RGB, no interlace) or
/// binary PPM. (A TGA is the renderer's own file, taken as it stands.)
std::vector<std::uint8_t> EncodePng(const Picture& picture);
std::vector<std::uint8_t> EncodePpm(const Picture& picture);

}  // namespace lumivex::cli
