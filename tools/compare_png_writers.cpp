// Lumivex tools: the PNG writers the program could use, timed and sized on
// the same pictures. Reads 24-bit TGA files as the program writes them and
// prints, per picture and writer, the PNG's size and its best write time of
// five. (stb+zlib: stb_image_write with zlib's deflate.) Built and run by tools/compare-png-writers.
#include <png.h>
#include <spng.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

// Encodes the same pixels as PNG in four ways and prints a table of sizes and times. Each TGA
// named on the command line is unpacked once into tightly packed RGB, then passed to every writer
// in turn. A writer returns the whole PNG in memory, so no disk write enters its time. This one is
// defined in a source file of its own because stb_image_write picks its deflate by macro when its
// implementation is compiled, and the copy compiled here keeps the built-in one.
std::vector<std::uint8_t> WithStbZlib(int width, int height, const std::uint8_t* rgb);

namespace {

struct Picture {
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgb;
};

bool ReadTga(const std::string& name, Picture& picture) {
  std::ifstream in(name, std::ios::binary);
  const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
  if (bytes.size() < 18) return false;
  // Sizes are little-endian 16-bit values: bytes 0x80 0x02 give 0x280, a width of 640.
  picture.width = bytes[12] | bytes[13] << 8;
  picture.height = bytes[14] | bytes[15] << 8;
  const size_t n = size_t(picture.width) * size_t(picture.height);
  // A 640 x 480 picture needs 18 + 921600 bytes. Shorter files are refused, so the loop below
  // stays in bounds; extra bytes at the end are ignored.
  if (bytes.size() < 18 + 3 * n) return false;
  picture.rgb.resize(3 * n);
  for (size_t i = 0; i < n; ++i) {
    // TGA stores blue first, so red and blue change places.
    picture.rgb[3 * i] = bytes[18 + 3 * i + 2];
    picture.rgb[3 * i + 1] = bytes[18 + 3 * i + 1];
    picture.rgb[3 * i + 2] = bytes[18 + 3 * i];
  }
  return true;
}

std::vector<std::uint8_t> WithStb(const Picture& p) {
  std::vector<std::uint8_t> out;
  stbi_write_png_to_func(
      [](void* context, void* data, int size) {
        // stb_image_write hands over encoded bytes through this callback, so they are appended to
        // the vector passed as context.
        auto* o = static_cast<std::vector<std::uint8_t>*>(context);
        o->insert(o->end(), static_cast<std::uint8_t*>(data), static_cast<std::uint8_t*>(data) + size);
      },
      &out, p.width, p.height, 3, p.rgb.data(), 3 * p.width);
  return out;
}

std::vector<std::uint8_t> WithSpng(const Picture& p) {
  spng_ctx* ctx = spng_ctx_new(SPNG_CTX_ENCODER);
  // Must be set before encoding, or there is no internal buffer to fetch afterwards.
  spng_set_option(ctx, SPNG_ENCODE_TO_BUFFER, 1);
  spng_ihdr ihdr{};
  ihdr.width = std::uint32_t(p.width);
  ihdr.height = std::uint32_t(p.height);
  ihdr.bit_depth = 8;
  ihdr.color_type = SPNG_COLOR_TYPE_TRUECOLOR;
  spng_set_ihdr(ctx, &ihdr);
  std::vector<std::uint8_t> out;
  // SPNG_FMT_PNG says the pixels already have the layout given in ihdr. If encoding fails, the
  // result stays empty.
  if (spng_encode_image(ctx, p.rgb.data(), p.rgb.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE) == 0) {
    size_t size = 0;
    int error = 0;
    // The buffer now belongs to the caller, so it is copied and freed here, apart from the
    // context.
    auto* data = static_cast<std::uint8_t*>(spng_get_png_buffer(ctx, &size, &error));
    if (data != nullptr) out.assign(data, data + size);
    free(data);
  }
  spng_ctx_free(ctx);
  return out;
}

std::vector<std::uint8_t> WithLibpng(const Picture& p) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = png_uint_32(p.width);
  image.height = png_uint_32(p.height);
  image.format = PNG_FORMAT_RGB;
  png_alloc_size_t size = 0;
  // With a null buffer this call only finds the size needed, but it has to encode to do so;
  // libpng's time therefore covers two encodings. A row stride of 0 means tightly packed rows.
  png_image_write_to_memory(&image, nullptr, &size, 0, p.rgb.data(), 0, nullptr);
  std::vector<std::uint8_t> out(size);
  if (!png_image_write_to_memory(&image, out.data(), &size, 0, p.rgb.data(), 0, nullptr)) out.clear();
  out.resize(size);
  return out;
}

std::vector<std::uint8_t> WithStbAndZlib(const Picture& p) { return WithStbZlib(p.width, p.height, p.rgb.data()); }

}  // namespace

int main(int argc, char** argv) {
  const std::pair<const char*, std::function<std::vector<std::uint8_t>(const Picture&)>> writers[] = {
      {"stb_image_write", WithStb}, {"stb+zlib", WithStbAndZlib}, {"libspng", WithSpng}, {"libpng", WithLibpng}};
  std::printf("%-14s %11s", "picture", "TGA bytes");
  for (const auto& w : writers) std::printf(" %16s bytes     ms", w.first);
  std::printf("\n");
  std::vector<double> totalBytes(4), totalMs(4);
  for (int a = 1; a < argc; ++a) {
    Picture picture;
    if (!ReadTga(argv[a], picture)) {
      std::fprintf(stderr, "cannot read %s\n", argv[a]);
      return 1;
    }
    std::string name = argv[a];
    name = name.substr(name.find_last_of('/') + 1);
    std::printf("%-14s %11zu", name.c_str(), 18 + picture.rgb.size());
    for (size_t w = 0; w < 4; ++w) {
      // Starts above any real time, so the first run always replaces it; runs of 12.4, 11.9 and
      // 12.1 ms leave 11.9.
      double best = 1e300;
      size_t bytes = 0;
      for (int r = 0; r < 5; ++r) {
        const auto start = std::chrono::steady_clock::now();
        // The returned vector dies at the end of this statement, so freeing it is timed too.
        bytes = writers[w].second(picture).size();
        best =
            std::min(best, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
      }
      totalBytes[w] += double(bytes);
      totalMs[w] += best;
      std::printf(" %22zu %6.1f", bytes, best);
    }
    std::printf("\n");
  }
  std::printf("%-14s %11s", "total", "");
  // The total time sums the best runs, not all five.
  for (size_t w = 0; w < 4; ++w) std::printf(" %22.0f %6.1f", totalBytes[w], totalMs[w]);
  std::printf("\n");
}
