// Lumivex tools: stb_image_write with zlib's deflate in place of its own,
// for tools/compare_png_writers.cpp.
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

// The deflate level, from ZLIB_LEVEL (zlib's default, 6, without it).
int ZlibLevel() {
  // Read anew on each compression. Text that is not a number becomes 0 through atoi, which makes
  // zlib store the data uncompressed.
  const char* level = std::getenv("ZLIB_LEVEL");
  return level != nullptr ? std::atoi(level) : Z_DEFAULT_COMPRESSION;
}

// The result must come from malloc, since stb_image_write releases it with free by default.
unsigned char* ZlibCompress(unsigned char* data, int length, int* out_length, int /*quality*/) {
  // The worst-case size for this input; compress2 then lowers it to the bytes really written.
  uLongf size = compressBound(uLong(length));
  auto* out = static_cast<unsigned char*>(std::malloc(size));
  if (out == nullptr || compress2(out, &size, data, uLong(length), ZlibLevel()) != Z_OK) {
    std::free(out);
    return nullptr;
  }
  *out_length = int(size);
  return out;
}

}  // namespace

// The macros must come before the include to take effect. STB_IMAGE_WRITE_STATIC keeps this copy's
// functions local, so they don't clash at link time with another copy in the same program.
#define STBIW_ZLIB_COMPRESS ZlibCompress
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

std::vector<std::uint8_t> WithStbZlib(int width, int height, const std::uint8_t* rgb) {
  std::vector<std::uint8_t> out;
  stbi_write_png_to_func(
      [](void* context, void* data, int size) {
        auto* o = static_cast<std::vector<std::uint8_t>*>(context);
        o->insert(o->end(), static_cast<std::uint8_t*>(data), static_cast<std::uint8_t*>(data) + size);
      },
      &out, width, height, 3, rgb, 3 * width);
  return out;
}
