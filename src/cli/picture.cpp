// Lumivex render front end: the picture's file formats.
#include "cli/picture.h"

#include <fstream>
#include <iterator>
#include <string>

#include "cli/stb_png_writer.h"
#include "image/tga_image.h"

namespace lumivex::cli {

// Reads a rendered TGA back into pixels and encodes such pixels as PNG or PPM. Reading trusts
// nothing but an exact match: the header must equal the one TgaImage builds for the size it names,
// and the length must fit that size, so the picture is filled only on success. Both encoders share
// one conversion from blue-green-red to red-green-blue order.
bool ReadRenderedTga(const std::string& name, Picture& picture) {
  std::ifstream in(name, std::ios::binary);
  if (!in) return false;
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad() || bytes.size() < TgaImage::HeaderBytes) return false;
  const auto byte = [&](size_t i) { return static_cast<std::uint8_t>(bytes[i]); };
  // The size is stored low byte first: bytes 0x40 and 0x01 give 0x0140, a width of 320.
  const auto width = static_cast<std::uint16_t>(byte(12) | byte(13) << 8);
  const auto height = static_cast<std::uint16_t>(byte(14) | byte(15) << 8);
  const auto header = TgaImage::Header(width, height);
  if (bytes.compare(0, header.size(), reinterpret_cast<const char*>(header.data()), header.size()) != 0) return false;
  // Multiplying as size_t matters, because 3 x 65535 x 65535 does not fit a 32-bit int.
  const size_t pixelBytes = 3 * size_t{width} * height;
  if (bytes.size() != TgaImage::HeaderBytes + pixelBytes) return false;
  picture.Width = width;
  picture.Height = height;
  picture.Bgr.assign(bytes.begin() + TgaImage::HeaderBytes, bytes.end());
  return true;
}

namespace {

std::vector<std::uint8_t> Rgb(const Picture& picture) {
  std::vector<std::uint8_t> rgb(picture.Bgr.size());
  for (size_t i = 0; i + 2 < rgb.size(); i += 3) {
    rgb[i] = picture.Bgr[i + 2];
    rgb[i + 1] = picture.Bgr[i + 1];
    rgb[i + 2] = picture.Bgr[i];
  }
  return rgb;
}

}  // namespace

std::vector<std::uint8_t> EncodePng(const Picture& picture) {
  const std::vector<std::uint8_t> rgb = Rgb(picture);
  return StbPng(picture.Width, picture.Height, rgb.data());
}

std::vector<std::uint8_t> EncodePpm(const Picture& picture) {
  const std::string header = "P6\n" + std::to_string(picture.Width) + " " + std::to_string(picture.Height) + "\n255\n";
  std::vector<std::uint8_t> ppm(header.begin(), header.end());
  const std::vector<std::uint8_t> rgb = Rgb(picture);
  ppm.insert(ppm.end(), rgb.begin(), rgb.end());
  return ppm;
}

}  // namespace lumivex::cli
