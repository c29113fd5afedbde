// Lumivex render front end: stb_image_write's PNG writer with zlib's deflate.
// The library's own code is compiled here alone, so that the checks run over
// the program's sources (make tidy) leave it out.
#include "cli/stb_png_writer.h"

#include <zlib.h>

#include <cstdlib>

namespace {

// stb_image_write makes the PNG's lines, filters and chunks; the deflate
// stream is zlib's, which packs the bench pictures a fifth smaller than
// stb's own, in less time.
unsigned char* DeflateWithZlib(unsigned char* data, int length, int* out_length, int /*quality*/) {
  uLongf size = compressBound(static_cast<uLong>(length));
  auto* out = static_cast<unsigned char*>(std::malloc(size));
  if (out == nullptr) return nullptr;
  if (compress2(out, &size, data, static_cast<uLong>(length), Z_DEFAULT_COMPRESSION) != Z_OK) {
    std::free(out);
    return nullptr;
  }
  *out_length = static_cast<int>(size);
  return out;
}

}  // namespace

#define STBIW_ZLIB_COMPRESS DeflateWithZlib
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO
#include <stb_image_write.h>

namespace lumivex::cli {

std::vector<std::uint8_t> StbPng(int width, int height, const std::uint8_t* rgb) {
  std::vector<std::uint8_t> png;
  const auto append = [](void* context, void* data, int size) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(context);
    const auto* from = static_cast<const std::uint8_t*>(data);
    out->insert(out->end(), from, from + size);
  };
  if (stbi_write_png_to_func(append, &png, width, height, 3, rgb, 3 * width) == 0) png.clear();
  return png;
}

}  // namespace lumivex::cli
