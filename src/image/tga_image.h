// Lumivex: the picture as an uncompressed 24-bit TGA file, one line at a time.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "platform/files.h"

namespace lumivex {

class TgaImage {
 public:
  static constexpr int MaxImageWidth = 2048;
  static constexpr int HeaderBytes = 18;

  TgaImage(std::uint16_t width, std::uint16_t height) : Width(width), Height(height) {}

  /// Creates the file (replacing one of the same name, and closing a file
  /// opened before) and writes the header with the Width and Height of now.
  void Open(const std::string& name);
  /// Appends one line of 3 x Width bytes given by the caller: pixel x is
  /// bytes 3x, 3x+1, 3x+2 (blue, green, red).
  void WriteLine(const std::uint8_t* pixels);
  /// Closes the file if it was opened.
  void Done();

  /// The 18 header bytes for a size.
  static std::array<std::uint8_t, HeaderBytes> Header(std::uint16_t width, std::uint16_t height);

  std::uint16_t Width;
  std::uint16_t Height;
  bool IsOpen = false;

 private:
  OutputFile file;
};

}  // namespace lumivex
