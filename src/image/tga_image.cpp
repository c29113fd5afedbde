// Lumivex: the TGA image writer.
#include "image/tga_image.h"

#include "platform/fatal_error.h"
#include "platform/signals.h"

namespace lumivex {

std::array<std::uint8_t, TgaImage::HeaderBytes> TgaImage::Header(std::uint16_t width, std::uint16_t height) {
  std::array<std::uint8_t, HeaderBytes> header{};
  header[2] = 2;  // uncompressed true-colour
  header[12] = static_cast<std::uint8_t>(width & 0xFF);
  header[13] = static_cast<std::uint8_t>(width >> 8);
  header[14] = static_cast<std::uint8_t>(height & 0xFF);
  header[15] = static_cast<std::uint8_t>(height >> 8);
  header[16] = 24;
  header[17] = 0x20;  // first line in the file is the top of the picture
  return header;
}

void TgaImage::Open(const std::string& name) {
  const auto header = Header(Width, Height);
  if (IsOpen) {
    IsOpen = false;
    if (!file.Close()) RuntimeError(ExitDiskWrite, "TgaImage.Open");
  }
  // A break is taken once the header is in: an image file always holds one.
  const BreakDeferral defer;
  if (int error = file.Create(name); error != 0) RuntimeError(CreateErrorNumber(error), "TgaImage.Open");
  IsOpen = true;
  if (!file.Write(header.data(), header.size())) RuntimeError(ExitDiskWrite, "TgaImage.Open");
}

void TgaImage::WriteLine(const std::uint8_t* pixels) {
  if (!IsOpen) RuntimeError(ExitFileNotOpen, "TgaImage.WriteLine");
  if (!file.Write(pixels, 3 * static_cast<size_t>(Width))) RuntimeError(ExitDiskWrite, "TgaImage.WriteLine");
}

void TgaImage::Done() {
  if (!IsOpen) return;
  IsOpen = false;
  if (!file.Close()) RuntimeError(ExitDiskWrite, "TgaImage.Done");
}

}  // namespace lumivex
