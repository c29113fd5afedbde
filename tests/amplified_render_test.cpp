// Lumivex: a scene that makes the last bit of the diffuse term visible in
// the picture. Two lights at one position with colours -K and +K (K = 4e15)
// cancel: the first adds -(f d K) rounded to double, the second f d K in
// long double, so each component is the rounding error of f d K, up to
// 1/4 in size, plus the ambient 0.5. A change in the last bit of f (the
// eye ray, the plane's root, the hit point, the dot product) moves f d K by
// about 1 and so scrambles the bytes.
//
// The expected picture is worked out here with the plain evaluation of
// every formula on the way (tests/plain_formulas.h), not by the program.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "plain_formulas.h"
#include "test_support.h"

namespace lumivex {
namespace {

using namespace testing;

constexpr double K = 5e14;  // a whole number: the scene file states it exactly

const char* const Scene =
    "viewpoint { from 0.3 0.7 -5.1 at 0 0 0 up 0 1 0 angle 60 aspect 1\n"
    "  resolution 24 24 background 0 0 0 }\n"
    "light { -2 3 -6   500000000000000 500000000000000 500000000000000 }\n"
    "light { -2 3 -6   -500000000000000 -500000000000000 -500000000000000 }\n"
    "surface { 0.5 0.375 0.75   0.5 0.5 0.5   0 0 0   0 }\n"
    "plane { 0.125 0.25 -1   3 }\n";

/// The picture's bytes, pixel by pixel, top line first.
std::string ExpectedPicture() {
  const PlainView view({0.3, 0.7, -5.1}, {0, 0, 0}, {0, 1, 0}, 60, 1);
  const Vector normal = PlainUnit({0.125, 0.25, -1});
  const Vector light{-2, 3, -6};
  const Vector diffuse{0.5, 0.375, 0.75};
  std::string bytes;
  for (int y = 0; y < 24; ++y)
    for (int x = 0; x < 24; ++x) {
      const Vector d = view.Direction(x, y, 24, 24);
      const double denom = PlainDot(normal, d);
      const double t = D(-(L(PlainDot(normal, view.Eye)) + 3) / denom);
      EXPECT_GT(t, 1e-7L) << "every eye ray meets the plane";
      const Vector p = PlainScaledSum(t, d, view.Eye);
      Vector n = normal;
      if (PlainDot(d, n) >= 0) n = {-n.x, -n.y, -n.z};
      const double f = PlainDot(n, PlainSub(light, p));
      Vector c{};
      if (f >= 0) {
        // The light named last is the first in the list: -K, then +K.
        for (double colour : {-K, K})
          c = {D(L(c.x) + L(f) * diffuse.x * colour), D(L(c.y) + L(f) * diffuse.y * colour),
               D(L(c.z) + L(f) * diffuse.z * colour)};
      }
      c = {D(L(c.x) + 0.5), D(L(c.y) + 0.5), D(L(c.z) + 0.5)};
      bytes += static_cast<char>(PlainByte(c.z));
      bytes += static_cast<char>(PlainByte(c.y));
      bytes += static_cast<char>(PlainByte(c.x));
    }
  return bytes;
}

TEST(AmplifiedRenderTest, CancellingLightsShowTheDiffuseRoundingInEveryPixel) {
  const std::string expected = ExpectedPicture();
  // The amplification works: the bytes spread around the ambient's 128.
  const std::set<char> values(expected.begin(), expected.end());
  ASSERT_GE(values.size(), 6u);

  TempDir dir;
  dir.Write("amp.scn", Scene);
  const RunResult result = RunLumivex(dir.Path(), {"amp.scn", "-s"});
  EXPECT_EQ(result.Status, 0) << result.Output;
  const std::string image = dir.Read("amp.tga");
  ASSERT_EQ(image.size(), 18 + expected.size());
  EXPECT_EQ(image.substr(0, 18), TgaHeader(24, 24));
  for (size_t i = 0; i < expected.size(); ++i)
    ASSERT_EQ(static_cast<int>(static_cast<unsigned char>(image[18 + i])),
              static_cast<int>(static_cast<unsigned char>(expected[i])))
        << "pixel " << i / 3 % 24 << ", " << i / 72 << " byte " << i % 3;
}

}  // namespace
}  // namespace lumivex
