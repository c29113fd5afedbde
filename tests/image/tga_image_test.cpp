// Lumivex: the TGA image writer.
#include "image/tga_image.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/fatal_error.h"
#include "shared_cases.h"
#include "test_support.h"

namespace lumivex {
namespace {

using testing::Bytes;
using testing::TempDir;
using testing::TgaHeader;

using testing::FatalFrom;

/// Pixel x of line y, as the three bytes blue, green, red.
std::string PatternPixel(int x, int y) {
  return {static_cast<char>(x & 0xFF), static_cast<char>(y & 0xFF), static_cast<char>((x + y) & 0xFF)};
}

/// Line y of the pattern, as the renderer hands a line to the image.
std::vector<std::uint8_t> PatternLine(int width, int y) {
  std::vector<std::uint8_t> line;
  // Three bytes per pixel without padding, so the line holds 3 * width bytes.
  for (int x = 0; x < width; ++x)
    for (const char byte : PatternPixel(x, y)) line.push_back(static_cast<std::uint8_t>(byte));
  return line;
}

TEST(TgaImageTest, FullPictureIsHeaderThenLinesTopFirst) {
  TempDir dir;
  TgaImage image(320, 200);
  image.Open(dir.File("out.tga"));
  // The line is a temporary that lives until WriteLine returns, so its pointer is good for that
  // call only.
  for (int y = 0; y < 200; ++y) image.WriteLine(PatternLine(320, y).data());
  image.Done();

  const std::string file = dir.Read("out.tga");
  // 18 header bytes and 3 * 320 * 200 = 192000 pixel bytes.
  ASSERT_EQ(file.size(), 192018u);
  // Width and height are stored low byte first: 320 is 64 + 1 * 256, and 200 is 200 + 0 * 256.
  EXPECT_EQ(Bytes(file.substr(12, 4)), "64 1 200 0 ");
  EXPECT_EQ(Bytes(file.substr(0, 18)), Bytes(TgaHeader(320, 200)));
  std::string pixels;
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x) pixels += PatternPixel(x, y);
  // Compared inside EXPECT_TRUE so that a failure does not print both 192000-byte strings.
  EXPECT_TRUE(file.substr(18) == pixels) << "pixel data differs";
}

TEST(TgaImageTest, OneRedPixel) {
  TempDir dir;
  TgaImage image(1, 1);
  image.Open(dir.File("red.tga"));
  const std::uint8_t red[] = {0, 0, 255};
  image.WriteLine(red);
  image.Done();
  // The length is given because a string made from the bare literal would end at its first zero
  // byte.
  EXPECT_EQ(Bytes(dir.Read("red.tga")), Bytes(TgaHeader(1, 1) + std::string("\0\0\xff", 3)));
}

TEST(TgaImageTest, WidestLine) {
  TempDir dir;
  TgaImage image(TgaImage::MaxImageWidth, 1);
  image.Open(dir.File("wide.tga"));
  image.WriteLine(PatternLine(TgaImage::MaxImageWidth, 0).data());
  image.Done();
  const std::string file = dir.Read("wide.tga");
  ASSERT_EQ(file.size(), 18u + 6144u);
  // The width is 2048 = 0 + 8 * 256, so the high byte is needed.
  EXPECT_EQ(Bytes(file.substr(12, 4)), "0 8 1 0 ");
  // The last pixel, x = 2047, starts at 3 * 2047 after the header; its bytes are 255, 0, 255.
  EXPECT_EQ(file.substr(18 + 3 * 2047), PatternPixel(2047, 0));
}

TEST(TgaImageTest, WritesOnlyTheFirstWidthPixels) {
  TempDir dir;
  TgaImage image(2, 1);
  const std::uint8_t bytes[] = {1, 2, 3, 4, 5, 6, 7, 7, 7};  // the last pixel must not reach the file
  image.Open(dir.File("two.tga"));
  // WriteLine receives a bare pointer, so the count comes from the image's width: 2 pixels, 6
  // bytes.
  image.WriteLine(bytes);
  image.Done();
  EXPECT_EQ(Bytes(dir.Read("two.tga")), Bytes(TgaHeader(2, 1) + "\1\2\3\4\5\6"));
}

TEST(TgaImageTest, HeaderTakesTheSizeAtOpen) {
  TempDir dir;
  TgaImage image(0, 0);
  image.Width = 3;  // as the options and the resolution statement set it
  image.Height = 258;
  image.Open(dir.File("sized.tga"));
  // The header is expected to say 3 by 258 still. No line is written, so the file is the header
  // alone.
  image.Width = 5;  // too late for the header
  image.Done();
  EXPECT_EQ(Bytes(dir.Read("sized.tga")), Bytes(TgaHeader(3, 258)));
}

TEST(TgaImageTest, ReleasedWithoutOpenLeavesNoFile) {
  TempDir dir;
  {
    // The inner scope destroys the image before the directory is checked, so neither Done nor the
    // destructor may create a file.
    TgaImage image(320, 200);
    image.Done();
  }
  EXPECT_TRUE(std::filesystem::is_empty(dir.Path()));
}

TEST(TgaImageTest, OpenReplacesAnExistingLongerFile) {
  TempDir dir;
  // The new file takes 18 + 3 = 21 bytes; without truncation, 79 of the old ones would remain
  // behind it.
  dir.Write("old.tga", std::string(100, 'z'));
  TgaImage image(1, 1);
  image.Open(dir.File("old.tga"));
  const std::uint8_t pixel[] = {1, 2, 3};
  image.WriteLine(pixel);
  image.Done();
  EXPECT_EQ(Bytes(dir.Read("old.tga")), Bytes(TgaHeader(1, 1) + "\1\2\3"));
}

TEST(TgaImageTest, SecondOpenStartsTheFileAgain) {
  TempDir dir;
  TgaImage image(1, 2);
  const std::uint8_t first[] = {9, 0, 0};
  const std::uint8_t line1[] = {1, 0, 0};
  const std::uint8_t line2[] = {2, 0, 0};
  image.Open(dir.File("again.tga"));
  image.WriteLine(first);
  // Opened again without Done in between: the header is written anew and the line starting with 9
  // must be gone.
  image.Open(dir.File("again.tga"));
  EXPECT_TRUE(image.IsOpen);
  image.WriteLine(line1);
  image.WriteLine(line2);
  image.Done();
  EXPECT_EQ(Bytes(dir.Read("again.tga")), Bytes(TgaHeader(1, 2) + std::string("\1\0\0\2\0\0", 6)));
}

/// A name inside a temporary directory that holds a directory "sub" and a file "plain".
struct OpenFailureCase {
  const char* Name;
  const char* File;
  // The run-time error expected, both as the exit status and within the message.
  int Number;
};

void PrintTo(const OpenFailureCase& c, std::ostream* os) { *os << c.File; }

class TgaOpenFailureTest : public ::testing::TestWithParam<OpenFailureCase> {};

TEST_P(TgaOpenFailureTest, EndsWithRuntimeError) {
  TempDir dir;
  std::filesystem::create_directory(dir.File("sub"));
  dir.Write("plain", "x");
  TgaImage image(1, 1);
  const auto error = FatalFrom([&] { image.Open(dir.File(GetParam().File)); });
  ASSERT_TRUE(error);
  EXPECT_EQ(error->Status, GetParam().Number);
  char expected[64];
  // The number is padded to three digits, so 3 appears as 003.
  std::snprintf(expected, sizeof expected, "Runtime error %03d at TgaImage.Open.\n", GetParam().Number);
  EXPECT_EQ(error->Text, expected);
  // A refused Open must leave what already stands under these names as it was.
  EXPECT_EQ(dir.Read("plain"), "x");
  EXPECT_TRUE(std::filesystem::is_directory(dir.File("sub")));
}

// A directory part that is missing or is a plain file gives 3; a name that is itself a directory
// gives 5.
INSTANTIATE_TEST_SUITE_P(Names, TgaOpenFailureTest,
                         ::testing::Values(OpenFailureCase{"MissingDirectory", "missing/out.tga", 3},
                                           OpenFailureCase{"FileAsDirectory", "plain/out.tga", 3},
                                           OpenFailureCase{"NameIsADirectory", "sub", 5}),
                         testing::CaseName);

TEST(TgaImageTest, HeaderThatCannotBeWrittenIsADiskWriteError) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  TgaImage image(1, 1);
  // /dev/full opens normally and fails on writing. The error must come from Open itself, so the
  // header has to reach the file before Open returns instead of waiting in a buffer.
  const auto error = FatalFrom([&] { image.Open("/dev/full"); });
  ASSERT_TRUE(error);
  EXPECT_EQ(error->Status, 101);
  EXPECT_EQ(error->Text, "Runtime error 101 at TgaImage.Open.\n");
}

TEST(TgaImageTest, WriteLineWithoutOpenIsFileNotOpen) {
  TgaImage image(4, 4);
  // Twelve bytes are a full line of 4 pixels, so the missing Open is the only thing wrong with the
  // call.
  const std::vector<std::uint8_t> line(12);
  const auto error = FatalFrom([&] { image.WriteLine(line.data()); });
  ASSERT_TRUE(error);
  EXPECT_EQ(error->Status, 103);
  EXPECT_EQ(error->Text, "Runtime error 103 at TgaImage.WriteLine.\n");
}

}  // namespace
}  // namespace lumivex
