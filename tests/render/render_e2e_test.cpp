// Lumivex: whole renderings through the binary, checked against pictures and
// counts worked out by hand. Each scene is tiny, so every byte of the image
// and every line of the console is known.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "driver/program.h"
#include "platform/console.h"
#include "shared_cases.h"
#include "test_support.h"

namespace lumivex {
namespace {

using testing::Banner;
using testing::Bytes;
using testing::InDirectory;
using testing::RunLumivex;
using testing::TempDir;
using testing::TgaHeader;

// ---------------------------------------------------------------------------
// Expected console texts, written out from the screen layouts.

std::string Counter(double value) {
  std::string digits = std::to_string(static_cast<long long>(value));
  return std::string(digits.size() < 10 ? 10 - digits.size() : 0, ' ') + digits;
}

std::string ParsedLine(const std::string& name) { return "Succesfully parsed input file " + name + "\n"; }

std::string ProgressScreen(const std::string& name, int line, double rays, double eye_rays, double reflected,
                           double shadow_tests) {
  return "Rendering: " + name + "\n\nTraced line: " + std::to_string(line) + "\n\n" +
         "Total number of rays           " + Counter(rays) + "\n" + "      number of eye rays       " +
         Counter(eye_rays) + "\n" + "      number of reflected rays " + Counter(reflected) + "\n\n" +
         "Total number of shadow tests   " + Counter(shadow_tests) + "\n\n";
}

/// The counters of a final report; a zero per-kind count prints no line.
struct Report {
  double Rays = 0, EyeRays = 0, ReflectedRays = 0, ShadowTests = 0;
  std::string Average;
  double Intersects = 0, SphereIntersects = 0, PlaneIntersects = 0, QuadricIntersects = 0;
  double Hits = 0, SphereHits = 0, PlaneHits = 0, QuadricHits = 0;
};

std::string KindLines(double sphere, double plane, double quadric) {
  std::string lines;
  if (sphere > 0) lines += "Sphere                         " + Counter(sphere) + "\n";
  if (plane > 0) lines += "Plane                          " + Counter(plane) + "\n";
  if (quadric > 0) lines += "Quadric                        " + Counter(quadric) + "\n";
  return lines;
}

std::string FinalReport(const std::string& name, const Report& r) {
  return "Finished Rendering " + name + "\n\n" + "Total number of rays           " + Counter(r.Rays) + "\n" +
         "      number of eye rays       " + Counter(r.EyeRays) + "\n" + "      number of reflected rays " +
         Counter(r.ReflectedRays) + "\n\n" + "Total number of shadow test    " + Counter(r.ShadowTests) + "\n\n" +
         "Average number of rays/pixel   " + r.Average + "\n\n" + "Total number of intersects     " +
         Counter(r.Intersects) + "\n" + KindLines(r.SphereIntersects, r.PlaneIntersects, r.QuadricIntersects) + "\n" +
         "Total number of hits           " + Counter(r.Hits) + "\n" +
         KindLines(r.SphereHits, r.PlaneHits, r.QuadricHits) + "\n\n";
}

/// Pixels as they lie in the file: blue, green, red.
std::string Pixel(unsigned char blue, unsigned char green, unsigned char red) {
  return std::string{static_cast<char>(blue), static_cast<char>(green), static_cast<char>(red)};
}

std::string Repeat(const std::string& text, int times) {
  std::string all;
  for (int i = 0; i < times; ++i) all += text;
  return all;
}

/// One scene file in a fresh directory, rendered by the binary.
class RenderE2eTest : public ::testing::Test {
 protected:
  testing::RunResult Render(const std::string& scene, std::vector<std::string> options = {}) {
    dir.Write("t.scn", scene);
    options.insert(options.begin(), "t.scn");
    auto result = RunLumivex(dir.Path(), options);
    EXPECT_EQ(result.Errors, "");
    return result;
  }
  std::string Image() const { return dir.Read("t.tga"); }

  TempDir dir;
};

// ---------------------------------------------------------------------------
// The only eye ray of a 1 x 1 picture runs along Forward.
//
// Eye (0, 0, -5), unit sphere at the origin: the ray (0, 0, 1) hits at
// P = (0, 0, -1) with N = (0, 0, -1). The light sits at P + (0, 0, -4) with
// colour 0.25: f = 4, diffuse (4 x 0.5 x 0.25, 4 x 0.4 x 0.25, 4 x 0.2 x 0.25)
// = (0.5, 0.4, 0.2); the mirror direction (0, 0, -1) meets the light
// direction with s = 1, and 1^10 adds 1 to every component: (1.5, 1.4, 1.2).
// The shadow ray leaves the sphere's surface (its roots 0 and -2 are not
// hits). An ambient of -1 brings the pixel back into range: (0.5, 0.4, 0.2),
// stored as red 127.5 -> 128 (the tie goes to the even byte), green 102,
// blue 51.
TEST_F(RenderE2eTest, OnePixelSeesTheSphereStraightAhead) {
  const auto result = Render(
      "viewpoint { from 0 0 -5 at 0 0 0 up 0 1 0 angle 60 aspect 1 resolution 1 1 }\n"
      "surface { 0.5 0.4 0.2  -1 -1 -1  0 0 0  10 }\n"
      "light { 0 0 -5  0.25 0.25 0.25 }\n"
      "sphere { 0 0 0 1 }\n",
      {"-s"});

  EXPECT_EQ(result.Status, 0) << result.Output;
  EXPECT_EQ(Bytes(Image()), Bytes(TgaHeader(1, 1) + Pixel(51, 102, 128)));
  Report report;
  report.Rays = report.EyeRays = report.ShadowTests = 1;
  report.Average = "2.00000";
  report.Intersects = report.SphereIntersects = 2;  // the eye ray and the shadow ray
  report.Hits = report.SphereHits = 1;
  EXPECT_EQ(result.Output, Banner() + ParsedLine("t.scn") + FinalReport("t.scn", report));
}

// ---------------------------------------------------------------------------
// Missed rays store the background, clamped to 0 and 1 and quantised with
// ties to even. A 2 x 1 picture with no shapes: both pixels are background.

struct BackgroundCase {
  const char* Name;
  const char* Colour;  ///< red green blue as written in the scene
  unsigned char Blue, Green, Red;
};

void PrintTo(const BackgroundCase& c, std::ostream* os) { *os << c.Colour; }

class RenderBackgroundTest : public RenderE2eTest, public ::testing::WithParamInterface<BackgroundCase> {};

TEST_P(RenderBackgroundTest, MissedRaysStoreTheClampedBackground) {
  const BackgroundCase& c = GetParam();
  const auto result = Render(std::string("viewpoint { from 0 0 -5 at 0 0 0 up 0 1 0 angle 60 aspect 1 "
                                         "resolution 2 1 background ") +
                                 c.Colour + " }\n",
                             {"-s"});

  EXPECT_EQ(result.Status, 0) << result.Output;
  EXPECT_EQ(Bytes(Image()), Bytes(TgaHeader(2, 1) + Repeat(Pixel(c.Blue, c.Green, c.Red), 2)));
}

INSTANTIATE_TEST_SUITE_P(Colours, RenderBackgroundTest,
                         ::testing::Values(
                             // 1.2 is clamped to 1; 0.5 x 255 = 127.5 goes to 128; 0.2 x 255 is 51.
                             BackgroundCase{"AboveOneHalfAndFifth", "1.2 0.5 0.2", 51, 128, 255},
                             BackgroundCase{"ExactlyOneAndFarAbove", "1 7 1e300", 255, 255, 255},
                             // -0.01 would be 253 from the low 8 bits of -3; it is clamped to 0.
                             BackgroundCase{"NegativeClampsToZero", "-0.01 -1e300 0.25", 64, 0, 0},
                             BackgroundCase{"ZeroIsBlack", "0 0 0", 0, 0, 0}),
                         testing::CaseName);

// ---------------------------------------------------------------------------
// 90-degree view, aspect 1, 2 x 2 pixels, looking down +z with up +y: pixel
// (0, 0) looks along (0.5, 0.5, 1), up and to the +x side, which is the left
// of the picture. A small sphere sits on each of the four pixel rays, each
// with its own ambient colour and no lights, so every pixel names the
// quadrant its ray went to.
TEST_F(RenderE2eTest, TwoByTwoPixelsLookIntoTheirOwnQuadrants) {
  const auto result = Render(
      "viewpoint { from 0 0 0 at 0 0 1 up 0 1 0 angle 90 aspect 1 resolution 2 2 }\n"
      // Ambient colours: +x +y red, -x +y green, +x -y blue, -x -y grey.
      "surface { 0 0 0  1 0 0  0 0 0  0 }  sphere { 1 1 2 0.5 }\n"
      "surface { 0 0 0  0 1 0  0 0 0  0 }  sphere { -1 1 2 0.5 }\n"
      "surface { 0 0 0  0 0 1  0 0 0  0 }  sphere { 1 -1 2 0.5 }\n"
      "surface { 0 0 0  0.2 0.2 0.2  0 0 0  0 }  sphere { -1 -1 2 0.5 }\n",
      {"-s"});

  EXPECT_EQ(result.Status, 0) << result.Output;
  EXPECT_EQ(Bytes(Image()),
            Bytes(TgaHeader(2, 2) + Pixel(0, 0, 255) + Pixel(0, 255, 0) + Pixel(255, 0, 0) + Pixel(51, 51, 51)));
}

// ---------------------------------------------------------------------------
// A plane is lit from the side the viewer is on, whichever side that is.
// The plane z = 0 is seen straight on from (0, 0, +-5): the 1 x 1 ray hits
// P = (0, 0, 0) exactly. Diffuse (0.5, 0.25, 0.125), light colour 0.25 at
// distance 4 (f = 4): the light adds (0.5, 0.25, 0.125); with the ambient
// 0.0625 the lit pixel is (0.5625, 0.3125, 0.1875) x 255 = (143.4375,
// 79.6875, 47.8125), stored as red 143, green 80, blue 48. Unlit it is the
// ambient alone: 15.9375, stored as 16.

struct PlaneLightCase {
  const char* Name;
  const char* Eye;
  const char* Light;
  bool Lit;
  int ShadowTests;
};

void PrintTo(const PlaneLightCase& c, std::ostream* os) { *os << "eye " << c.Eye << ", light " << c.Light; }

class RenderPlaneLightTest : public RenderE2eTest, public ::testing::WithParamInterface<PlaneLightCase> {};

TEST_P(RenderPlaneLightTest, LightOnTheViewersSideOnly) {
  const PlaneLightCase& c = GetParam();
  const auto result = Render(std::string("viewpoint { from ") + c.Eye +
                                 " at 0 0 0 up 0 1 0 angle 60 aspect 1 resolution 1 1 }\n"
                                 "surface { 0.5 0.25 0.125  0.0625 0.0625 0.0625  0 0 0  0 }\n"
                                 "light { " +
                                 c.Light +
                                 "  0.25 0.25 0.25 }\n"
                                 "plane { 0 0 1 0 }\n",
                             {"-s"});

  EXPECT_EQ(result.Status, 0) << result.Output;
  const std::string pixel = c.Lit ? Pixel(48, 80, 143) : Pixel(16, 16, 16);
  EXPECT_EQ(Bytes(Image()), Bytes(TgaHeader(1, 1) + pixel));
  EXPECT_NE(result.Output.find("Total number of shadow test    " + Counter(c.ShadowTests) + "\n"), std::string::npos)
      << result.Output;
}

INSTANTIATE_TEST_SUITE_P(Sides, RenderPlaneLightTest,
                         ::testing::Values(PlaneLightCase{"FrontViewerFrontLight", "0 0 -5", "0 0 -4", true, 1},
                                           PlaneLightCase{"FrontViewerFarLight", "0 0 -5", "0 0 4", false, 0},
                                           PlaneLightCase{"BackViewerBackLight", "0 0 5", "0 0 4", true, 1},
                                           PlaneLightCase{"BackViewerFarLight", "0 0 5", "0 0 -4", false, 0},
                                           // f = 0 is not behind the surface: the shadow test is made, and adds 0.
                                           PlaneLightCase{"LightInTheTangentPlane", "0 0 -5", "3 0 0", false, 1},
                                           // L = (0, 0, 0) has no direction: the light adds nothing and tests nothing.
                                           PlaneLightCase{"LightOnTheLitPoint", "0 0 -5", "0 0 0", false, 0}),
                         testing::CaseName);

// ---------------------------------------------------------------------------
// Reflection chains, counted in the final report. The viewer at z = -5 sits
// between two facing mirrors, z = 0 ahead and z = -10 behind, and every ray
// of the 2 x 3 picture bounces between them. No lights. Every traced ray
// tests both planes and hits exactly one (the one it leaves lies at
// distance 0 and is no hit), so Intersects = 2 Rays and Hits = Rays.

struct MirrorCase {
  const char* Name;
  const char* Reflect;  ///< the reflection colour of both mirrors
  int ReflectedPerPixel;
  const char* Average;
};

void PrintTo(const MirrorCase& c, std::ostream* os) { *os << "reflect " << c.Reflect; }

class RenderMirrorTest : public RenderE2eTest, public ::testing::WithParamInterface<MirrorCase> {};

TEST_P(RenderMirrorTest, ReflectedRaysFollowTheWeights) {
  const MirrorCase& c = GetParam();
  const auto result =
      Render(std::string("viewpoint { from 0 0 -5 at 0 0 0 up 0 1 0 angle 60 aspect 1 resolution 2 3 }\n"
                         "surface { 1 1 1  0.1 0.1 0.1  ") +
                 c.Reflect +
                 "  0 }\n"
                 "plane { 0 0 1 0 }\n"
                 "plane { 0 0 1 10 }\n",
             {"-s"});

  EXPECT_EQ(result.Status, 0) << result.Output;
  Report report;
  report.EyeRays = 6;
  report.ReflectedRays = 6.0 * c.ReflectedPerPixel;
  report.Rays = report.EyeRays + report.ReflectedRays;
  report.Average = c.Average;
  report.Intersects = report.PlaneIntersects = 2 * report.Rays;
  report.Hits = report.PlaneHits = report.Rays;
  EXPECT_EQ(result.Output, Banner() + ParsedLine("t.scn") + FinalReport("t.scn", report));
  EXPECT_EQ(Image().size(), 18u + 3 * 2 * 3);
}

INSTANTIATE_TEST_SUITE_P(
    Weights, RenderMirrorTest,
    ::testing::Values(MirrorCase{"NoReflection", "0 0 0", 0, "1.00000"},
                      // Largest component 0.2 (not the first): weight 0.2 reflects, 0.04 does not.
                      MirrorCase{"LargestIsOneFifth", "0.1 0.2 0.05", 1, "2.00000"},
                      // 0.5, 0.25, 0.125, 0.0625 all exceed 0.05; the depth-4 hit stops the chain.
                      MirrorCase{"HalfStopsAtDepthFour", "0 0.5 0", 4, "5.00000"},
                      // Weight 1 all the way down: only the depth ends the chain.
                      MirrorCase{"FullMirrorStopsAtDepthFour", "1 1 1", 4, "5.00000"},
                      // The double nearest 0.05 lies above the exact 0.05 the weight is compared with.
                      MirrorCase{"WrittenAsFiveHundredths", "0 0 0.05", 1, "2.00000"},
                      MirrorCase{"BelowThreshold", "0.04 0.04 0.04", 0, "1.00000"}),
    testing::CaseName);

// ---------------------------------------------------------------------------
// The console of a whole run. The scene: a 1 x 2 picture of the plane z = 0,
// lit by a light at the eye. Every pixel costs one eye ray and one shadow
// test, and tests the plane twice (eye ray, shadow ray) with one hit. The
// light (colour 1) is 5 away along the normal, so f is 5 to rounding: red
// 2.5 and green 1.25 clamp to 255, blue 0.625 x 255 = 159.375 gives 159.

const char* const LitPlaneScene =
    "viewpoint { from 0 0 -5 at 0 0 0 up 0 1 0 angle 60 aspect 1 resolution 1 2 }\n"
    "surface { 0.5 0.25 0.125  0 0 0  0 0 0  0 }\n"
    "light { 0 0 -5  1 1 1 }\n"
    "plane { 0 0 1 0 }\n";

std::string LitPlaneOutput(int width, int height, bool progress) {
  std::string output = Banner() + ParsedLine("t.scn");
  for (int line = 0; progress && line < height; ++line) {
    const double done = (line + 1.0) * width;
    output += ProgressScreen("t.scn", line, done, done, 0, done);
  }
  const double pixels = 1.0 * width * height;
  Report report;
  report.Rays = report.EyeRays = report.ShadowTests = pixels;
  report.Average = "2.00000";
  report.Intersects = report.PlaneIntersects = 2 * pixels;
  report.Hits = report.PlaneHits = pixels;
  return output + FinalReport("t.scn", report);
}

struct ConsoleCase {
  const char* Name;
  std::vector<std::string> Options;
  int Width, Height;
  bool Progress;
};

void PrintTo(const ConsoleCase& c, std::ostream* os) {
  for (const auto& option : c.Options) *os << option << ' ';
}

class RenderConsoleTest : public RenderE2eTest, public ::testing::WithParamInterface<ConsoleCase> {};

TEST_P(RenderConsoleTest, WholeOutputAndPicture) {
  const ConsoleCase& c = GetParam();
  const auto result = Render(LitPlaneScene, c.Options);

  EXPECT_EQ(result.Status, 0);
  EXPECT_EQ(result.Output, LitPlaneOutput(c.Width, c.Height, c.Progress));
  EXPECT_EQ(Bytes(Image()), Bytes(TgaHeader(c.Width, c.Height) + Repeat(Pixel(159, 255, 255), c.Width * c.Height)));
}

INSTANTIATE_TEST_SUITE_P(Options, RenderConsoleTest,
                         ::testing::Values(ConsoleCase{"ProgressAfterEveryLine", {}, 1, 2, true},
                                           ConsoleCase{"SilentShowsOnlyTheReport", {"-s"}, 1, 2, false},
                                           ConsoleCase{"SilentWithAnyTail", {"/Sxyz"}, 1, 2, false},
                                           ConsoleCase{"SizeFromTheOptions", {"-w3", "-h5"}, 3, 5, true},
                                           // Height alone does not override: the scene sets both numbers.
                                           ConsoleCase{"HeightAloneIsOverridden", {"-h5", "-s"}, 1, 2, false}),
                         testing::CaseName);

// -a is checked but changes nothing: a scene with reflections, two lights, a
// highlight and all three kinds of shape gives the same file and console
// with every mode and without the option.
const char* const BusyScene =
    "viewpoint { from 0 1 -6 at 0 0 0 up 0 1 0 angle 50 aspect 1.25 resolution 20 16\n"
    "  background 0.1 0.2 0.3 }\n"
    "surface { 0.6 0.3 0.2  0.05 0.05 0.05  0.4 0.4 0.4  20 }\n"
    "sphere { 0 0 0 1 }  sphere { 1.5 0.5 1 0.7 }\n"
    "surface { 0.2 0.5 0.2  0.02 0.02 0.02  0.3 0.1 0.1  0 }\n"
    "plane { 0 1 0 1 }\n"
    "surface { 0.3 0.3 0.8  0 0 0.1  0 0 0  5 }\n"
    "quadric { 1 0 0 0  0 0 0  1 0 -0.09 }\n"  // a cylinder along y at x = z = 0
    "light { 5 5 -5  0.3 0.3 0.3 }\n"
    "light { -4 3 -2  0.2 0.1 0.1 }\n";

TEST_F(RenderE2eTest, AntialiasOptionGivesTheSameFileAndConsole) {
  const auto plain = Render(BusyScene);
  const std::string image = Image();
  ASSERT_EQ(plain.Status, 0) << plain.Output;
  ASSERT_EQ(image.size(), 18u + 3 * 20 * 16);
  for (const char* option : {"-aq", "-an", "-aa", "/AQ"}) {
    const auto other = Render(BusyScene, {option});
    EXPECT_EQ(other.Status, 0) << option;
    EXPECT_EQ(other.Output, plain.Output) << option;
    EXPECT_TRUE(Image() == image) << option;
  }
}

// ---------------------------------------------------------------------------
// A viewpoint that gives no camera stops the run before any pixel: the image
// file keeps the header the resolution statement wrote. When several checks
// fail, the camera set-up's order decides which one is reported.

struct ViewpointCase {
  const char* Name;
  const char* Viewpoint;  ///< everything but the resolution statement
  const char* Message;
};

void PrintTo(const ViewpointCase& c, std::ostream* os) { *os << c.Viewpoint; }

class RenderViewpointErrorTest : public RenderE2eTest, public ::testing::WithParamInterface<ViewpointCase> {};

TEST_P(RenderViewpointErrorTest, OneLineAndTheHeaderOnly) {
  const ViewpointCase& c = GetParam();
  const auto result = Render(std::string("viewpoint { resolution 4 3 ") + c.Viewpoint +
                             " }\n"
                             "surface { 1 1 1  0.5 0.5 0.5  0 0 0  0 }\n"
                             "sphere { 0 0 0 1 }\n");

  EXPECT_EQ(result.Status, 1);
  EXPECT_EQ(result.Output, Banner() + ParsedLine("t.scn") + "Error in viewpoint: " + c.Message + "\n");
  EXPECT_EQ(Bytes(Image()), Bytes(TgaHeader(4, 3)));
}

INSTANTIATE_TEST_SUITE_P(
    Viewpoints, RenderViewpointErrorTest,
    ::testing::Values(
        ViewpointCase{"UpIsZero", "from 0 0 -5 at 0 0 0 up 0 0 0 angle 60 aspect 1", "up vector is zero"},
        ViewpointCase{"NoUpStatement", "from 0 0 -5 at 0 0 0 angle 60 aspect 1", "up vector is zero"},
        ViewpointCase{"FromIsAt", "from 1 2 3 at 1 2 3 up 0 1 0 angle 60 aspect 1", "from and at are the same point"},
        // At - From overflows to an infinity: no direction can be taken from it.
        ViewpointCase{"FromAndAtTooFarApart", "from 1e308 0 0 at -1e308 0 0 up 0 1 0 angle 60 aspect 1",
                      "from and at are too far apart"},
        ViewpointCase{"TooFarApartBeforeParallel", "from 0 -1e308 0 at 0 1.5e308 0 up 0 1 0 angle 60 aspect 0",
                      "from and at are too far apart"},
        ViewpointCase{"UpAlongTheView", "from 0 0 -5 at 0 0 0 up 0 0 2 angle 60 aspect 1",
                      "up is parallel to the view direction"},
        ViewpointCase{"UpAgainstTheView", "from 0 0 -5 at 0 0 0 up 0 0 -3 angle 60 aspect 1",
                      "up is parallel to the view direction"},
        ViewpointCase{"AspectIsZero", "from 0 0 -5 at 0 0 0 up 0 1 0 angle 60 aspect 0", "aspect is zero"},
        ViewpointCase{"NoAspectStatement", "from 0 0 -5 at 0 0 0 up 0 1 0 angle 60", "aspect is zero"},
        ViewpointCase{"AspectAndAngleZero", "from 0 0 -5 at 0 0 0 up 0 1 0 angle 0 aspect 0", "aspect is zero"},
        // Several faults: the first check of the set-up wins.
        ViewpointCase{"UpZeroBeforeAllElse", "from 1 1 1 at 1 1 1 up 0 0 0 angle 60 aspect 0", "up vector is zero"},
        ViewpointCase{"SamePointBeforeAspect", "from 1 1 1 at 1 1 1 up 0 1 0 angle 60 aspect 0",
                      "from and at are the same point"},
        ViewpointCase{"ParallelBeforeAspect", "from 0 0 -5 at 0 0 0 up 0 0 1 angle 60 aspect 0",
                      "up is parallel to the view direction"},
        ViewpointCase{"EmptyViewpoint", "angle 60", "up vector is zero"}),
    testing::CaseName);

// A scene without a resolution statement has no file to write to: it fails
// at the first line, whatever the size, and leaves no file. The camera is
// set up before that, so a bad viewpoint is still reported first.

struct NoFileCase {
  const char* Name;
  const char* Viewpoint;
  std::vector<std::string> Options;
  int Status;
  const char* Message;
};

void PrintTo(const NoFileCase& c, std::ostream* os) { *os << c.Viewpoint; }

class RenderNoFileTest : public RenderE2eTest, public ::testing::WithParamInterface<NoFileCase> {};

TEST_P(RenderNoFileTest, NothingWritten) {
  const NoFileCase& c = GetParam();
  const auto result = Render(std::string("viewpoint { ") + c.Viewpoint +
                                 " background 1 1 1 }\n"
                                 "surface { 1 1 1  0.5 0.5 0.5  0 0 0  0 }\n"
                                 "sphere { 0 0 0 1 }\n",
                             c.Options);

  EXPECT_EQ(result.Status, c.Status);
  EXPECT_EQ(result.Output, Banner() + ParsedLine("t.scn") + c.Message + "\n");
  EXPECT_FALSE(dir.Exists("t.tga"));
}

const char* const GoodView = "from 0 0 -5 at 0 0 0 up 0 1 0 angle 60 aspect 1";
const char* const NotOpen = "Runtime error 103 at TgaImage.WriteLine.";

INSTANTIATE_TEST_SUITE_P(Scenes, RenderNoFileTest,
                         ::testing::Values(NoFileCase{"NoSize", GoodView, {}, 103, NotOpen},
                                           NoFileCase{"SizeFromOptions", GoodView, {"-w4", "-h3"}, 103, NotOpen},
                                           NoFileCase{
                                               "SizeFromOptionsSilent", GoodView, {"-w4", "-h3", "-s"}, 103, NotOpen},
                                           NoFileCase{"BadViewpointFirst",
                                                      "from 0 0 -5 at 0 0 0 up 0 0 0 angle 60 aspect 1",
                                                      {"-w4", "-h3"},
                                                      1,
                                                      "Error in viewpoint: up vector is zero"}),
                         testing::CaseName);

// A pixel colour that overflows stops the run at its line; the lines above it
// are in the file. A 2 x 6 picture with a 90-degree view: lines 0 to 2 look
// upwards and miss the floor y = -1, showing the background (0.2, 0.4, 0.6):
// blue 153, green 102, red 51. Line 3 looks down and hits the floor, where a
// light of colour 1e308 six units above (f = 6) makes the diffuse term
// 6e308, beyond every double.
TEST_F(RenderE2eTest, OverflowStopsAtItsLineAfterTheLinesAbove) {
  const auto result = Render(
      "viewpoint { from 0 0 -5 at 0 0 0 up 0 1 0 angle 90 aspect 1 resolution 2 6\n"
      "  background 0.2 0.4 0.6 }\n"
      "surface { 1 1 1  0 0 0  0 0 0  0 }\n"
      "light { 0 5 -5  1e308 1e308 1e308 }\n"
      "plane { 0 1 0 1 }\n");

  EXPECT_EQ(result.Status, 1);
  std::string expected = Banner() + ParsedLine("t.scn");
  for (int line = 0; line < 3; ++line)
    expected += ProgressScreen("t.scn", line, 2.0 * (line + 1), 2.0 * (line + 1), 0, 0);
  EXPECT_EQ(result.Output, expected + "Error in rendering: arithmetic overflow in line 3\n");
  EXPECT_EQ(Bytes(Image()), Bytes(TgaHeader(2, 6) + Repeat(Pixel(153, 102, 51), 3 * 2)));
}

// The apex of the cone x^2 + y^2 - z^2 = 0, seen straight on: the 1 x 1 ray
// touches it at the origin (a double root at T = 5), where the gradient is 0.
// The hit shows its ambient (0.25, 0.5, 0.75) only: red 63.75 -> 64, green
// 127.5 -> 128, blue 191.25 -> 191; the light in front and the mirror
// surface add nothing and cost neither a shadow test nor a reflected ray.
TEST_F(RenderE2eTest, HitWithoutNormalShowsItsAmbientOnly) {
  const auto result = Render(
      "viewpoint { from 0 0 -5 at 0 0 0 up 0 1 0 angle 60 aspect 1 resolution 1 1 }\n"
      "surface { 1 1 1  0.25 0.5 0.75  0.9 0.9 0.9  10 }\n"
      "light { 0 0 -3  1 1 1 }\n"
      "quadric { 1 0 0 0  1 0 0  -1 0 0 }\n",
      {"-s"});

  EXPECT_EQ(result.Status, 0) << result.Output;
  EXPECT_EQ(Bytes(Image()), Bytes(TgaHeader(1, 1) + Pixel(191, 128, 64)));
  Report report;
  report.Rays = report.EyeRays = 1;
  report.Average = "1.00000";
  report.Intersects = report.QuadricIntersects = 1;
  report.Hits = report.QuadricHits = 1;
  EXPECT_EQ(result.Output, Banner() + ParsedLine("t.scn") + FinalReport("t.scn", report));
}

// ---------------------------------------------------------------------------
// Both engines, in-process: the same file and the same console text.

TEST(RenderEnginesTest, ReferenceAndFastGiveTheSameFileAndConsole) {
  TempDir dir;
  dir.Write("busy.scn", BusyScene);
  InDirectory here(dir.Path());

  Console reference_console;
  const int reference_status = RunProgram({"busy.scn"}, reference_console, RenderOptions{Engine::Reference, 1});
  const std::string reference_image = dir.Read("busy.tga");
  Console fast_console;
  const int fast_status = RunProgram({"busy.scn"}, fast_console, RenderOptions{Engine::Fast, 4});

  EXPECT_EQ(reference_status, 0) << reference_console.Captured();
  EXPECT_EQ(fast_status, 0);
  EXPECT_EQ(reference_image.size(), 18u + 3 * 20 * 16);
  EXPECT_TRUE(dir.Read("busy.tga") == reference_image);
  EXPECT_EQ(fast_console.Captured(), reference_console.Captured());
}

// Pictures of one or a few pixels a line are handed over in batches of many
// lines: the order, the counts, the progress screens and a failure inside a
// batch must stay those of one thread.
TEST(RenderEnginesTest, NarrowPicturesInBatchesAsOnOneThread) {
  TempDir dir;
  dir.Write("busy.scn", BusyScene);
  dir.Write("over.scn",
            "viewpoint { from 0 0 -5 at 0 0 0 up 0 1 0 angle 90 aspect 1 resolution 1 700\n"
            "  background 0.2 0.4 0.6 }\n"
            "surface { 1 1 1  0 0 0  0 0 0  0 }\n"
            "light { 0 5 -5  1e308 1e308 1e308 }\n"
            "plane { 0 1 0 1 }\n");
  InDirectory here(dir.Path());
  const std::vector<std::vector<std::string>> runs = {
      {"busy.scn", "-w1", "-h1500"}, {"busy.scn", "-w3", "-h900", "-s"}, {"over.scn"}, {"over.scn", "-w2"}};
  for (const auto& arguments : runs) {
    const std::string image = arguments[0].substr(0, 4) + ".tga";
    Console one;
    const int oneStatus = RunProgram(arguments, one, RenderOptions{Engine::Reference, 1});
    const std::string oneImage = dir.Read(image);
    Console many;
    const int manyStatus = RunProgram(arguments, many, RenderOptions{Engine::Fast, 5});
    EXPECT_EQ(oneStatus, arguments[0] == "over.scn" ? 1 : 0) << one.Captured();
    EXPECT_EQ(manyStatus, oneStatus) << arguments[0];
    EXPECT_EQ(many.Captured(), one.Captured()) << arguments[0];
    EXPECT_TRUE(dir.Read(image) == oneImage) << arguments[0];
  }
}

}  // namespace
}  // namespace lumivex
