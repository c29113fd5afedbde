// Lumivex: the camera basis, the view scales and the eye ray of a pixel.
#include "render/camera.h"
#include "shared_cases.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace lumivex {
namespace {

/// The half angle a viewpoint's angle statement stores for a number of degrees.
using testing::Pi;

double HalfAngle(double degrees) { return static_cast<double>(degrees / 360 * Pi); }

/// The viewpoint a viewpoint block with these statements sets.
Viewpoint View(Vector from, Vector at, Vector up, double degrees, double aspect) {
  return Viewpoint{from, at, up, HalfAngle(degrees), aspect};
}

void ExpectVector(const Vector& actual, const Vector& expected) {
  EXPECT_EQ(actual.x, expected.x);
  EXPECT_EQ(actual.y, expected.y);
  EXPECT_EQ(actual.z, expected.z);
}

// From (0, 0, 0) at (0, 0, 1) with up (0, 1, 0): U x Forward is (1, 0, 0), so
// Right is (-1, 0, 0): +x lies on the left of the picture.
TEST(CameraTest, WorkedExampleBasis) {
  const Camera camera = SetUpCamera(View({0, 0, 0}, {0, 0, 1}, {0, 1, 0}, 90, 1));

  ExpectVector(camera.Forward, {0, 0, 1});
  ExpectVector(camera.Right, {-1, 0, 0});
  ExpectVector(camera.Upward, {0, 1, 0});
  ExpectVector(camera.Eye, {0, 0, 0});
}

// The 2 x 2 picture of a 90-degree view (both scales 1 to rounding): pixel
// (0, 0) looks along (0.5, 0.5, 1) normalised, up and to the left; the other
// three are its mirror images.
TEST(CameraTest, TwoByTwoEyeRays) {
  const Camera camera = SetUpCamera(View({0, 0, 0}, {0, 0, 1}, {0, 1, 0}, 90, 1));
  const double side = 0.40824829046386301637;   // 0.5 / sqrt(1.5)
  const double ahead = 0.81649658092772603273;  // 1 / sqrt(1.5)
  struct {
    std::uint16_t x, y;
    double sign_x, sign_y;
  } pixels[] = {{0, 0, 1, 1}, {1, 0, -1, 1}, {0, 1, 1, -1}, {1, 1, -1, -1}};

  for (const auto& p : pixels) {
    const Ray ray = EyeRay(camera, p.x, p.y, 2, 2);
    SCOPED_TRACE("pixel (" + std::to_string(p.x) + ", " + std::to_string(p.y) + ")");
    ExpectVector(ray.Origin, {0, 0, 0});
    EXPECT_NEAR(ray.Direction.x, p.sign_x * side, 1e-15);
    EXPECT_NEAR(ray.Direction.y, p.sign_y * side, 1e-15);
    EXPECT_NEAR(ray.Direction.z, ahead, 1e-15);
  }
}

// The vertical scale is the tangent of the divided angle: 60 degrees with
// aspect 1.5 gives tan(20 degrees) = 0.36397, not tan(30 degrees) / 1.5 = 0.38490.
TEST(CameraTest, ScalesAreTangentsOfTheHalfAngles) {
  const Camera camera = SetUpCamera(View({0, 0, -5}, {0, 0, 0}, {0, 1, 0}, 60, 1.5));

  EXPECT_NEAR(camera.HorizontalScale, 0.57735026918962576451, 1e-16);
  EXPECT_NEAR(camera.VerticalScale, 0.36397023426620236135, 1e-16);
}

// ---------------------------------------------------------------------------
// Views in which every eye ray is exactly Forward: the centre of a 1 x 1
// picture (h = v = 0) and any pixel of a view with angle 0.

struct ForwardCase {
  const char* Name;
  Vector From, At, Up;
  double Degrees;
  std::uint16_t Width, Height;
  Vector Forward;  ///< (At - From) normalised
};

void PrintTo(const ForwardCase& c, std::ostream* os) { *os << c.Name; }

class CameraForwardTest : public ::testing::TestWithParam<ForwardCase> {};

TEST_P(CameraForwardTest, EveryEyeRayIsForward) {
  const ForwardCase& c = GetParam();
  const Camera camera = SetUpCamera(View(c.From, c.At, c.Up, c.Degrees, 1.25));
  ExpectVector(camera.Forward, c.Forward);

  for (std::uint16_t y = 0; y < c.Height; ++y)
    for (std::uint16_t x = 0; x < c.Width; ++x) {
      SCOPED_TRACE("pixel (" + std::to_string(x) + ", " + std::to_string(y) + ")");
      const Ray ray = EyeRay(camera, x, y, c.Width, c.Height);
      ExpectVector(ray.Origin, c.From);
      ExpectVector(ray.Direction, c.Forward);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Views, CameraForwardTest,
    ::testing::Values(ForwardCase{"OnePixelAlongZ", {0, 0, -5}, {0, 0, 0}, {0, 1, 0}, 60, 1, 1, {0, 0, 1}},
                      // (3, 4, 0) / 5 and (1, 2, 2) / 3, each component rounded once.
                      ForwardCase{"OnePixelSkewed", {1, 2, 3}, {4, 6, 3}, {0, 0, 1}, 120, 1, 1, {0.6, 0.8, 0}},
                      ForwardCase{
                          "OnePixelThirds", {0, 0, 0}, {1, 2, 2}, {0, 1, 0}, 45, 1, 1, {1.0 / 3, 2.0 / 3, 2.0 / 3}},
                      ForwardCase{"AngleZero", {0, 0, -5}, {0, 0, 0}, {0, 1, 0}, 0, 4, 3, {0, 0, 1}}),
    testing::CaseName);

// ---------------------------------------------------------------------------
// Only the direction of Up across the view counts: its length and any part
// along the view direction leave every eye ray as it is.

struct UpCase {
  const char* Name;
  Vector Up;
};

void PrintTo(const UpCase& c, std::ostream* os) { *os << c.Name; }

class CameraUpTest : public ::testing::TestWithParam<UpCase> {};

TEST_P(CameraUpTest, SameRaysAsTheUnitPerpendicularUp) {
  const Viewpoint plain = View({0, 0, -5}, {0, 0, 0}, {0, 1, 0}, 60, 1.5);
  const Viewpoint other = View({0, 0, -5}, {0, 0, 0}, GetParam().Up, 60, 1.5);
  const Camera expected = SetUpCamera(plain);
  const Camera camera = SetUpCamera(other);

  ExpectVector(camera.Right, expected.Right);
  ExpectVector(camera.Upward, expected.Upward);
  for (std::uint16_t y = 0; y < 3; ++y)
    for (std::uint16_t x = 0; x < 4; ++x) {
      SCOPED_TRACE("pixel (" + std::to_string(x) + ", " + std::to_string(y) + ")");
      ExpectVector(EyeRay(camera, x, y, 4, 3).Direction, EyeRay(expected, x, y, 4, 3).Direction);
    }
}

INSTANTIATE_TEST_SUITE_P(Ups, CameraUpTest,
                         ::testing::Values(UpCase{"Long", {0, 7, 0}}, UpCase{"Tiny", {0, 1e-3, 0}},
                                           UpCase{"TiltedForward", {0, 1, 5}}, UpCase{"TiltedBack", {0, 2, -3}}),
                         testing::CaseName);

// The offsets a picture keeps for its columns are those of every pixel's own
// eye ray: each ray from them is EyeRay's, bit for bit.
TEST(CameraTest, KeptColumnsGiveEveryEyeRay) {
  Camera camera = SetUpCamera(View({1, 2, -5}, {0.3, 0, 0.7}, {0.1, 1, 0}, 47, 1.37));
  constexpr std::uint16_t Width = 37, Height = 23;
  SetUpColumns(camera, Width);
  ASSERT_EQ(camera.ColumnOffsets.size(), Width);
  for (std::uint16_t y = 0; y < Height; ++y)
    for (std::uint16_t x = 0; x < Width; ++x) {
      SCOPED_TRACE("pixel (" + std::to_string(x) + ", " + std::to_string(y) + ")");
      const Ray ray = EyeRayAt(camera, camera.ColumnOffsets[x], RowOffset(camera, y, Height));
      ExpectVector(ray.Origin, camera.Eye);
      ExpectVector(ray.Direction, EyeRay(camera, x, y, Width, Height).Direction);
    }
}

// An Up pointing down turns the picture half a turn: the top-left pixel now
// looks down and towards -x.
TEST(CameraTest, DownwardUpTurnsThePicture) {
  const Camera camera = SetUpCamera(View({0, 0, -5}, {0, 0, 0}, {0, -1, 0}, 60, 1));

  ExpectVector(camera.Right, {1, 0, 0});
  ExpectVector(camera.Upward, {0, -1, 0});
  const Vector top_left = EyeRay(camera, 0, 0, 2, 2).Direction;
  EXPECT_LT(top_left.x, 0);
  EXPECT_LT(top_left.y, 0);
}

}  // namespace
}  // namespace lumivex
