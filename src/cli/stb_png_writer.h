// Lumivex render front end: the PNG library, behind one call.
#pragma once

#include <cstdint>
#include <vector>

namespace lumivex::cli {

/// The PNG file of an 8-bit RGB picture (`rgb` holds its lines, top first),
/// laid out by stb_image_write and deflated by zlib; empty on a failure.
std::vector<std::uint8_t> StbPng(int width, int height, const std::uint8_t* rgb);

}  // namespace lumivex::cli
