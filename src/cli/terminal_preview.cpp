// Lumivex render front end: the terminal preview.
#include "cli/terminal_preview.h"

#include <algorithm>
#include <cstdint>

namespace lumivex::cli {
namespace {

std::string Colour(const Picture& picture, int x, int y, bool foreground) {
  const size_t at = 3 * (static_cast<size_t>(y) * picture.Width + static_cast<size_t>(x));
  const std::uint8_t* bgr = picture.Bgr.data() + at;
  return std::string(foreground ? "\x1b[38;2;" : "\x1b[48;2;") + std::to_string(bgr[2]) + ";" + std::to_string(bgr[1]) +
         ";" + std::to_string(bgr[0]) + "m";
}

}  // namespace

std::string HalfBlockPreview(const Picture& picture, int columns) {
  if (picture.Width == 0 || picture.Height == 0) return {};
  const int across = std::clamp(columns, 1, static_cast<int>(picture.Width));
  // Pixel rows in proportion, two to a character row (a character is about
  // twice as high as it is wide).
  const int down = std::max(1, static_cast<int>(static_cast<long long>(picture.Height) * across / picture.Width));
  const auto sourceX = [&](int x) { return static_cast<int>(static_cast<long long>(x) * picture.Width / across); };
  const auto sourceY = [&](int y) { return static_cast<int>(static_cast<long long>(y) * picture.Height / down); };
  std::string text;
  for (int y = 0; y < down; y += 2) {
    for (int x = 0; x < across; ++x) {
      text += Colour(picture, sourceX(x), sourceY(y), true);
      if (y + 1 < down) text += Colour(picture, sourceX(x), sourceY(y + 1), false);
      else text += "\x1b[49m";
      text += "\u2580";
    }
    text += "\x1b[0m\n";
  }
  return text;
}

}  // namespace lumivex::cli
