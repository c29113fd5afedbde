// Lumivex: the scene grammar and its actions, run in-process on scene texts.
#include "scene/parser.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>

#include "geometry/plane.h"
#include "geometry/quadric.h"
#include "geometry/sphere.h"
#include "platform/fatal_error.h"
#include "scene/scanner.h"
#include "scene/scene_actions.h"
#include "shared_cases.h"
#include "test_support.h"
#include "world/light.h"
#include "world/scene_state.h"

namespace lumivex {
namespace {

using namespace std::string_literals;  // inputs with NUL characters in them

::testing::AssertionResult VectorIs(const Vector& v, const Vector& want) {
  // The components are compared with == and no tolerance, so a parsed number must be exactly the
  // double that the literal in the test denotes. Only 0 and -0 count as equal despite different
  // bits.
  if (v.x == want.x && v.y == want.y && v.z == want.z) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "(" << v.x << ", " << v.y << ", " << v.z << ") instead of (" << want.x << ", "
                                       << want.y << ", " << want.z << ")";
}

// A scene parsed from a text, with its image file in a temporary directory.
class ParserTest : public ::testing::Test {
 protected:
  ParserTest() {
    // No scene.txt is ever written here: Run hands the text straight to the scanner. scene.tga
    // appears once a resolution statement acts, which is what ImageFileExists tells.
    scene.InputName = dir.File("scene.txt");
    scene.OutputName = dir.File("scene.tga");
  }

  // Parses the text; a fatal error is a test failure.
  void Parse(const std::string& text) {
    const std::string error = Run(text);
    EXPECT_EQ(error, "") << "input: " << text;
  }

  // Parses the text and returns the line of the fatal error it ends with
  // (without its line end), or "" if it parses.
  std::string ParseError(const std::string& text) {
    const std::string error = Run(text);
    EXPECT_NE(error, "") << "parsed without error: " << text;
    // Run has checked that the text ends in a line feed, so one character is dropped to match the
    // messages in the tables.
    return error.empty() ? error : error.substr(0, error.size() - 1);
  }

  // This reads the file while scene.Image still lives, so the header must be on disk as soon as
  // the resolution statement has acted, not only once the image is closed.
  std::string ImageFile() const { return dir.Read("scene.tga"); }
  bool ImageFileExists() const { return dir.Exists("scene.tga"); }

  // dir is declared before scene, so it is made first and destroyed last, and the names inside
  // scene stay valid throughout.
  testing::TempDir dir;
  SceneState scene;

 private:
  // Each call makes its own scanner and actions but goes on with the same scene, so a second Parse
  // in one test adds to what the first one left.
  std::string Run(const std::string& text) {
    Scanner scanner(text);
    // The short name goes into the messages; with the full path of InputName they would change
    // with the temporary directory.
    scanner.FileName = "scene.txt";
    SceneActions actions(scene, scanner);
    try {
      // Errors leave yyparse as exceptions, so a return value other than 0 is a failure of its
      // own.
      EXPECT_EQ(yyparse(scanner, actions), 0);
    } catch (const FatalError& error) {
      EXPECT_EQ(error.Status, 1) << error.Text;
      EXPECT_TRUE(error.Text.ends_with('\n')) << error.Text;
      return error.Text;
    }
    return "";
  }
};

// Half of 60 degrees in radians: (60 / 360) * pi in long double, then stored.
// The all-double product ends in ...365 instead.
constexpr double HalfAngle60 = 0x1.0c152382d7366p-1;
// 90 / 360 is 0.25, a power of two, so the product only shifts the exponent of pi. Unlike 60
// degrees, this value can't tell long double arithmetic from double.
constexpr double HalfAngle90 = 0x1.921fb54442d18p-1;  // pi / 4

// This is the plainest layout. The ten surface numbers are three colours and a power: diffuse 1 0
// 0, ambient 0.1 0 0, reflect 0 0 0, power 10.
const char* const SmallSceneOneLine =
    "viewpoint { from 0 0 -5 at 0 0 0 up 0 1 0 angle 60 aspect 1 resolution 64 48 "
    "background 0 0 0.2 } surface { 1 0 0 0.1 0 0 0 0 0 10 } light { 5 5 -5 1 1 1 } "
    "sphere { 0 0 0 1 }";

// CR LF, lone LF, lone CR, a tab and comments separate the same tokens here, and statements break
// in the middle of a vector. None of it may change a value.
const char* const SmallSceneSpread =
    "# the small scene, one token here and there\r\n"
    "viewpoint\n{\n  from 0 0\n -5\n  at 0 0 0   # looking at the origin\n"
    "  up 0 1 0\r  angle\t60\n  aspect 1\n  resolution 64\n 48\n"
    "  background 0 0 0.2\n}\n\n"
    "surface {\n  1 0 0\n  0.1 0 0\n  0 0 0\n  10\n}\n"
    "light { 5 5 -5\n 1 1 1 }\n"
    "sphere { 0 0 0 1 }   # the last line has no line end";

// A surface is shortened to f because s is the sphere. Words such as from and angle have no short
// form. Braces need no blanks around them.
const char* const SmallSceneAbbreviated =
    "v{from 0 0 -5 at 0 0 0 up 0 1 0 angle 60 aspect 1 resolution 64 48 b 0 0 0.2}"
    "f{1 0 0 0.1 0 0 0 0 0 10}l{5 5 -5 1 1 1}s{0 0 0 1}";

// The parameter is the whole scene text, so one test body checks that all layouts lead to the same
// scene.
class SmallSceneTest : public ParserTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(SmallSceneTest, SetsTheWholeScene) {
  Parse(GetParam());
  EXPECT_TRUE(VectorIs(scene.From, {0, 0, -5}));
  EXPECT_TRUE(VectorIs(scene.At, {0, 0, 0}));
  EXPECT_TRUE(VectorIs(scene.Up, {0, 1, 0}));
  // Exact equality pins the long double computation, and hexfloat shows on a failure which last
  // bits differ.
  EXPECT_EQ(scene.HalfAngle, HalfAngle60) << std::hexfloat << scene.HalfAngle;
  EXPECT_EQ(scene.Aspect, 1.0);
  EXPECT_TRUE(VectorIs(scene.Background, {0, 0, 0.2}));
  EXPECT_EQ(scene.Image->Width, 64);
  EXPECT_EQ(scene.Image->Height, 48);
  // The file must equal the bare header: parsing creates it with its size and adds no pixels.
  EXPECT_EQ(testing::Bytes(ImageFile()), testing::Bytes(testing::TgaHeader(64, 48)));

  // This has to be an ASSERT, because front() on an empty container is undefined.
  ASSERT_EQ(scene.Surfaces.size(), 1u);
  const Surface& surface = scene.Surfaces.front();
  // CurrentSurface must point at the stored element itself, not at a copy, since shapes link to
  // that same address.
  EXPECT_EQ(scene.CurrentSurface, &surface);
  EXPECT_TRUE(VectorIs(surface.Diffuse, {1, 0, 0}));
  EXPECT_TRUE(VectorIs(surface.Ambient, {0.1, 0, 0}));
  EXPECT_TRUE(VectorIs(surface.Reflect, {0, 0, 0}));
  EXPECT_EQ(surface.SpecularPower, 10.0);

  // LightList is itself the head of the chain, so the first light is its Next. The cast gives null
  // both for an empty list and for another kind of light, and the assertion catches either.
  const auto* light = dynamic_cast<const PointLight*>(scene.LightList.Next);
  ASSERT_NE(light, nullptr);
  EXPECT_TRUE(VectorIs(light->Position, {5, 5, -5}));
  EXPECT_TRUE(VectorIs(light->Colour, {1, 1, 1}));
  EXPECT_EQ(light->Next, nullptr);

  const auto* sphere = dynamic_cast<const Sphere*>(scene.ObjectList.First());
  ASSERT_NE(sphere, nullptr);
  EXPECT_TRUE(VectorIs(sphere->Centre, {0, 0, 0}));
  EXPECT_EQ(sphere->Radius, 1.0);
  EXPECT_EQ(sphere->SurfaceLink, &surface);
  EXPECT_EQ(sphere->Next, nullptr);
}

std::string LayoutName(const ::testing::TestParamInfo<const char*>& info) {
  // The names are matched to the texts by position alone, so they must follow the order of Values
  // below. A further layout needs a further name here, or the index runs past the array.
  const char* const names[] = {"OneLine", "SpreadOverLines", "Abbreviated"};
  return names[info.index];
}

INSTANTIATE_TEST_SUITE_P(Layouts, SmallSceneTest,
                         ::testing::Values(SmallSceneOneLine, SmallSceneSpread, SmallSceneAbbreviated), LayoutName);

TEST_F(ParserTest, ViewpointStatementsInAnyOrderLastOneCounts) {
  // from and angle appear twice, and their second values must win: 7 8 9 over 1 2 3, and 90 over
  // 60. The statements given once keep their values although others follow them.
  Parse(
      "viewpoint { angle 60 up 0 0 1 from 1 2 3 at 4 5 6 aspect 1.5 background 1 0.5 0.25 "
      "from 7 8 9 angle 90 }");
  EXPECT_TRUE(VectorIs(scene.From, {7, 8, 9}));
  EXPECT_TRUE(VectorIs(scene.At, {4, 5, 6}));
  EXPECT_TRUE(VectorIs(scene.Up, {0, 0, 1}));
  EXPECT_EQ(scene.HalfAngle, HalfAngle90);
  EXPECT_EQ(scene.Aspect, 1.5);
  EXPECT_TRUE(VectorIs(scene.Background, {1, 0.5, 0.25}));
}

TEST_F(ParserTest, OnlyAngleLeavesEverythingElseAtStart) {
  // One statement is enough for the block, whereas an empty block is a syntax error. The parser
  // demands neither a view position nor a resolution.
  Parse("viewpoint { angle 60 }");
  EXPECT_EQ(scene.HalfAngle, HalfAngle60);
  EXPECT_TRUE(VectorIs(scene.From, {0, 0, 0}));
  EXPECT_EQ(scene.Aspect, 0.0);
  EXPECT_EQ(scene.Image->Width, 0);
  EXPECT_EQ(scene.CurrentSurface, nullptr);
  EXPECT_EQ(scene.ObjectList.First(), nullptr);
  EXPECT_EQ(scene.LightList.Next, nullptr);
  // Without a resolution statement no image file may be created.
  EXPECT_FALSE(ImageFileExists());
}

TEST_F(ParserTest, SurfaceColoursAreDiffuseAmbientReflect) {
  // Each colour has its 1 in a different component, so colours stored in the wrong order can't
  // pass.
  Parse("viewpoint { angle 60 } surface { 1 0 0 0 1 0 0 0 1 20 }");
  ASSERT_NE(scene.CurrentSurface, nullptr);
  EXPECT_TRUE(VectorIs(scene.CurrentSurface->Diffuse, {1, 0, 0}));
  EXPECT_TRUE(VectorIs(scene.CurrentSurface->Ambient, {0, 1, 0}));
  EXPECT_TRUE(VectorIs(scene.CurrentSurface->Reflect, {0, 0, 1}));
  EXPECT_EQ(scene.CurrentSurface->SpecularPower, 20.0);
}

TEST_F(ParserTest, ShapesKeepTheSurfaceCurrentWhenTheyEnd) {
  // The sphere and the plane share the first surface, so a shape must not use the surface up. The
  // light between the surfaces must not disturb it either.
  Parse(
      "viewpoint { angle 60 }\n"
      "surface { 1 0 0 0 0 0 0 0 0 1 } sphere { 1 1 1 1 } plane { 0 2 0 -3 }\n"
      "light { 10 10 -10 1 1 1 }\n"
      "surface { 0 1 0 0 0 0 0 0 0 2 } sphere { 2 2 2 2 }\n"
      "light { 0 0 0 0.5 0.5 0.5 }");
  ASSERT_EQ(scene.Surfaces.size(), 2u);
  // The first shapes took their links while Surfaces held one element. Comparing them with this
  // address now also checks that adding the second surface did not move the first.
  const Surface* first = &scene.Surfaces[0];
  const Surface* second = &scene.Surfaces[1];
  EXPECT_EQ(scene.CurrentSurface, second);

  // Newest first.
  const auto* lastSphere = dynamic_cast<const Sphere*>(scene.ObjectList.First());
  ASSERT_NE(lastSphere, nullptr);
  EXPECT_EQ(lastSphere->Radius, 2.0);
  EXPECT_EQ(lastSphere->SurfaceLink, second);
  const auto* plane = dynamic_cast<const Plane*>(lastSphere->Next);
  ASSERT_NE(plane, nullptr);
  // The normal 0 2 0 is scaled to unit length, but the distance stays -3 as written; it is not
  // divided by the length 2, which would give -1.5.
  EXPECT_TRUE(VectorIs(plane->UnitNormal, {0, 1, 0}));
  EXPECT_EQ(plane->Distance, -3.0);
  EXPECT_EQ(plane->SurfaceLink, first);
  const auto* firstSphere = dynamic_cast<const Sphere*>(plane->Next);
  ASSERT_NE(firstSphere, nullptr);
  EXPECT_TRUE(VectorIs(firstSphere->Centre, {1, 1, 1}));
  EXPECT_EQ(firstSphere->SurfaceLink, first);
  EXPECT_EQ(firstSphere->Next, nullptr);

  // Lights are chained newest first as well, so the dim one, written last, comes before the white
  // one.
  const auto* dimLight = dynamic_cast<const PointLight*>(scene.LightList.Next);
  ASSERT_NE(dimLight, nullptr);
  EXPECT_TRUE(VectorIs(dimLight->Colour, {0.5, 0.5, 0.5}));
  const auto* whiteLight = dynamic_cast<const PointLight*>(dimLight->Next);
  ASSERT_NE(whiteLight, nullptr);
  EXPECT_TRUE(VectorIs(whiteLight->Position, {10, 10, -10}));
  EXPECT_TRUE(VectorIs(whiteLight->Colour, {1, 1, 1}));
  EXPECT_EQ(whiteLight->Next, nullptr);
}

TEST_F(ParserTest, QuadricTakesCoefficientsInOrder) {
  Parse(
      "viewpoint { angle 60 } surface { 1 0 0 0 0 0 0 0 0 1 } "
      "quadric { 1 2 3 4 5 6 7 8 9 10 }");
  const auto* q = dynamic_cast<const Quadric*>(scene.ObjectList.First());
  ASSERT_NE(q, nullptr);
  // The coefficients are 1 to 10, so entry i must be i + 1 (C, at index 2, is 3), and two swapped
  // ones would be reported by letter.
  const double got[] = {q->A, q->B, q->C, q->D, q->E, q->F, q->G, q->H, q->I, q->J};
  for (int i = 0; i < 10; ++i) EXPECT_EQ(got[i], i + 1.0) << "coefficient " << char('A' + i);
  EXPECT_EQ(q->SurfaceLink, scene.CurrentSurface);
}

TEST_F(ParserTest, StatementsAfterBlockDoNotDeepenTheStack) {
  std::string text = "viewpoint { angle 60 }\n";
  // If each statement stayed on the parser's stack until the end of the text, the stack would grow
  // with this count. A long scene must parse at a depth that doesn't depend on its length.
  for (int i = 0; i < 3000; ++i) text += "light { 0 0 0 1 1 1 }\n";
  Parse(text);
  int lights = 0;
  // Counting the chain shows that no statement was dropped on the way.
  for (const LightNode* node = scene.LightList.Next; node != nullptr; node = node->Next) ++lights;
  EXPECT_EQ(lights, 3000);
}

TEST_F(ParserTest, InputEndsAtNulOrCtrlZ) {
  // The s suffix keeps the NUL inside the string; a plain literal would be cut there before the
  // scanner saw it. If the words after it were read, they would be a syntax error.
  Parse("viewpoint { angle 60 }\0 this is never read"s);
  Parse("viewpoint { angle 90 }\x1a this is never read");
  // Both texts went into the same scene, so 90 shows that the second one was parsed up to its
  // Ctrl-Z.
  EXPECT_EQ(scene.HalfAngle, HalfAngle90);
}

// ---------------------------------------------------------------------------
// The resolution statement: size and image file.

struct SizeCase {
  const char* Name;
  std::uint16_t PresetWidth, PresetHeight;  // as the command line left them
  const char* Numbers;                      // of the resolution statement
  std::uint16_t Width, Height;              // the size the file is made with
  // googletest finds this overload through the argument's type and prints the name instead of the
  // bytes of the struct.
  friend void PrintTo(const SizeCase& c, std::ostream* os) { *os << c.Name; }
};

class ResolutionTest : public ParserTest, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(ResolutionTest, CreatesFileWithSize) {
  const SizeCase& c = GetParam();
  // The preset width decides: if it is not zero, the statement keeps both preset numbers; if it is
  // zero, both come from the statement, even when a height was preset.
  scene.Image->Width = c.PresetWidth;
  scene.Image->Height = c.PresetHeight;
  Parse(std::string("viewpoint { resolution ") + c.Numbers + " }");
  EXPECT_EQ(scene.Image->Width, c.Width);
  EXPECT_EQ(scene.Image->Height, c.Height);
  EXPECT_EQ(testing::Bytes(ImageFile()), testing::Bytes(testing::TgaHeader(c.Width, c.Height)));
}

const SizeCase SizeCases[] = {
    {"Plain", 0, 0, "320 200", 320, 200},
    {"HalvesToEvenDown", 0, 0, "320.5 200.5", 320, 200},
    {"HalvesToEvenUp", 0, 0, "321.5 199.5", 322, 200},
    {"NearestNotTruncated", 0, 0, "63.6 47.4", 64, 47},
    {"Largest", 0, 0, "2048 65535", 2048, 65535},
    {"LargestWidthByRounding", 0, 0, "2048.5 1", 2048, 1},
    {"Smallest", 0, 0, "1 0.6", 1, 1},
    {"CommandLineSizeKept", 640, 480, "64 48", 640, 480},
    {"CommandLineSizeIgnoresBadNumbers", 640, 480, "0 -7", 640, 480},
    {"HeightAloneIsReplaced", 0, 480, "64 48", 64, 48},
};

INSTANTIATE_TEST_SUITE_P(Table, ResolutionTest, ::testing::ValuesIn(SizeCases), testing::CaseName);

struct BadSizeCase {
  const char* Name;
  std::uint16_t PresetWidth, PresetHeight;
  const char* Numbers;
  // This is the message without its line end, as ParseError returns it.
  const char* Expected;
  friend void PrintTo(const BadSizeCase& c, std::ostream* os) { *os << c.Name; }
};

class BadResolutionTest : public ParserTest, public ::testing::WithParamInterface<BadSizeCase> {};

TEST_P(BadResolutionTest, RejectsSizeBeforeCreatingFile) {
  const BadSizeCase& c = GetParam();
  scene.Image->Width = c.PresetWidth;
  scene.Image->Height = c.PresetHeight;
  EXPECT_EQ(ParseError(std::string("viewpoint {\nresolution ") + c.Numbers + " }"), c.Expected);
  // The size must be checked before the file is opened, or a rejected scene would leave an image
  // file behind.
  EXPECT_FALSE(ImageFileExists());
}

// The message shows the rounded size: 2049.5 appears as 2050, 0.5 as 0, and -0.4 as 0 without a
// sign. A preset width of 320 keeps the preset height 0 too, so the 48 in the text can't help. Cut
// to 16 bits, 65537 would become 1 and pass.
const BadSizeCase BadSizeCases[] = {
    {"WidthAloneLeavesHeightZero", 320, 0, "64 48",
     "scene.txt: 2: image size 320 x 0 is out of range at or before '48'."},
    {"CommandLineTooWide", 3000, 10, "64 48", "scene.txt: 2: image size 3000 x 10 is out of range at or before '48'."},
    {"TooWide", 0, 0, "2049 1", "scene.txt: 2: image size 2049 x 1 is out of range at or before '1'."},
    {"TooWideByRounding", 0, 0, "2049.5 1", "scene.txt: 2: image size 2050 x 1 is out of range at or before '1'."},
    {"RoundsToZero", 0, 0, "0.4 0.4", "scene.txt: 2: image size 0 x 0 is out of range at or before '0.4'."},
    {"HalfRoundsToZero", 0, 0, "0.5 7", "scene.txt: 2: image size 0 x 7 is out of range at or before '7'."},
    // The statement's own numbers are judged as they are, not wrapped to 16 bits.
    {"HeightBeyond16Bits", 0, 0, "1 65536", "scene.txt: 2: image size 1 x 65536 is out of range at or before '65536'."},
    {"WidthBeyond16Bits", 0, 0, "65537 1", "scene.txt: 2: image size 65537 x 1 is out of range at or before '1'."},
    {"Negative", 0, 0, "-5 3", "scene.txt: 2: image size -5 x 3 is out of range at or before '3'."},
    {"JustBelowZero", 0, 0, "-0.4 5", "scene.txt: 2: image size 0 x 5 is out of range at or before '5'."},
    {"Huge", 0, 0, "1e10 2", "scene.txt: 2: image size 10000000000 x 2 is out of range at or before '2'."},
};

INSTANTIATE_TEST_SUITE_P(Table, BadResolutionTest, ::testing::ValuesIn(BadSizeCases), testing::CaseName);

TEST_F(ParserTest, SecondResolutionRecreatesFileAndKeepsSize) {
  // The first statement leaves a width of 4, which the second then treats like a size from the
  // command line: 4 x 3 stays and 8 6 is ignored. The file is made anew, so it holds one header
  // and not two.
  Parse("viewpoint { resolution 4 3 angle 60 resolution 8 6 }");
  EXPECT_EQ(scene.Image->Width, 4);
  EXPECT_EQ(scene.Image->Height, 3);
  EXPECT_EQ(testing::Bytes(ImageFile()), testing::Bytes(testing::TgaHeader(4, 3)));
}

// ---------------------------------------------------------------------------
// Statements take effect as soon as their last token is read.

TEST_F(ParserTest, StatementsBeforeErrorHaveTakenEffect) {
  EXPECT_EQ(ParseError("viewpoint { from 1 2 3 resolution 4 3 angle }"),
            "scene.txt: 1: syntax error at or before '}'.");
  EXPECT_TRUE(VectorIs(scene.From, {1, 2, 3}));
  EXPECT_EQ(testing::Bytes(ImageFile()), testing::Bytes(testing::TgaHeader(4, 3)));
}

TEST_F(ParserTest, ResolutionActsBeforeNextTokenIsRead) {
  // The number 1e400 fails inside the scanner. If the parser asked for the next token before
  // acting on the resolution, that error would come first and no file would exist.
  EXPECT_EQ(ParseError("viewpoint { resolution 4 3 1e400 }"),
            "scene.txt: 1: number out of range at or before '1e400'.");
  EXPECT_EQ(testing::Bytes(ImageFile()), testing::Bytes(testing::TgaHeader(4, 3)));
}

TEST_F(ParserTest, ShapeActsAtItsClosingBrace) {
  // Two errors compete here: the missing surface and the number after the brace. The first must
  // win and name the brace, so the shape's action runs before another token is read.
  EXPECT_EQ(ParseError("viewpoint { angle 60 } sphere { 0 0 0 1 } 1e400"),
            "scene.txt: 1: shape has no surface at or before '}'.");
}

TEST_F(ParserTest, LightAndSurfaceActAtTheirClosingBrace) {
  // The semicolon fits nowhere and ends the parse, but both blocks before it are complete and must
  // be in the scene.
  EXPECT_EQ(ParseError("viewpoint { angle 60 } light { 1 2 3 1 1 1 } surface { 1 0 0 0 0 0 0 0 0 5 } ;"),
            "scene.txt: 1: syntax error at or before ';'.");
  EXPECT_NE(scene.LightList.Next, nullptr);
  EXPECT_NE(scene.CurrentSurface, nullptr);
}

// ---------------------------------------------------------------------------
// Syntax errors: the line and the text of the token that did not fit.

struct SyntaxCase {
  const char* Name;
  // The input is a std::string and not a char pointer because one case has a NUL in the middle.
  std::string Input;
  std::string Expected;
  friend void PrintTo(const SyntaxCase& c, std::ostream* os) { *os << c.Name; }
};

class SyntaxErrorTest : public ParserTest, public ::testing::WithParamInterface<SyntaxCase> {};

TEST_P(SyntaxErrorTest, ReportsTokenThatDidNotFit) { EXPECT_EQ(ParseError(GetParam().Input), GetParam().Expected); }

const std::string View = "viewpoint { angle 60 }\n";
const std::string Surf = "surface { 1 0 0 0 0 0 0 0 0 1 }\n";

std::string SyntaxAt(int line, const std::string& text) {
  // An empty text stands for the end of the input, and the message then shows two quotes with
  // nothing between them.
  return "scene.txt: " + std::to_string(line) + ": syntax error at or before '" + text + "'.";
}

// The named token is the first that can't continue the statement: with nine coefficients the
// closing brace, with eleven the 11. At the end of the input the line is the last one read: 0 for
// an empty file, and 2 for a text whose second line ends in a line feed, since that opens no third
// line.
const SyntaxCase SyntaxCases[] = {
    {"EmptyFile", "", SyntaxAt(0, "")},
    {"OnlyComments", "# nothing\n\n# here\n", SyntaxAt(3, "")},
    {"EmptyViewpointBlock", "viewpoint { }", SyntaxAt(1, "}")},
    {"StartsWithLight", "light { 0 0 0 1 1 1 }", SyntaxAt(1, "light")},
    {"StartsWithSurface", Surf, SyntaxAt(1, "surface")},
    {"StartsWithSphere", "sphere { 0 0 0 1 }", SyntaxAt(1, "sphere")},
    {"SecondViewpointBlock", View + View, SyntaxAt(2, "viewpoint")},
    {"ViewpointStatementAfterBlock", View + Surf + "sphere { 0 0 0 1 }\nfrom 0 0 0", SyntaxAt(4, "from")},
    {"BracesAroundViewpointStatement", "viewpoint { angle { 60 } }", SyntaxAt(1, "{")},
    {"QuadricWithNine", View + Surf + "quadric { 1 2 3 4 5 6 7 8 9 }", SyntaxAt(3, "}")},
    {"QuadricWithEleven", View + Surf + "quadric { 1 2 3 4 5 6 7 8 9 10 11 }", SyntaxAt(3, "11")},
    {"SphereWithCentreOnly", View + Surf + "sphere { 0 0 0 }", SyntaxAt(3, "}")},
    {"SphereWithExtraNumber", View + Surf + "sphere { 0 0 0 1 2 }", SyntaxAt(3, "2")},
    {"VectorOfTwo", "viewpoint { from 1 2 }", SyntaxAt(1, "}")},
    {"Commas", "viewpoint { from 1, 2, 3 }", SyntaxAt(1, ",")},
    {"UpperCaseKeyword", "viewpoint { ANGLE 60 }", SyntaxAt(1, "ANGLE")},
    {"MisspeltKeyword", View + Surf + "spere { 0 0 0 1 }", SyntaxAt(3, "spere")},
    {"NumberWithoutStatement", "viewpoint { 60 }", SyntaxAt(1, "60")},
    {"LightWithoutBraces", View + "light 0 0 0 1 1 1", SyntaxAt(2, "0")},
    {"MissingClosingBrace", View + Surf + "sphere { 0 0 0 1\nsphere", SyntaxAt(4, "sphere")},
    {"Semicolon", "viewpoint { angle 60; }", SyntaxAt(1, ";")},
    {"EndsInsideBlock", "viewpoint {\nangle 60\n", SyntaxAt(2, "")},
    {"EndsInsideStatement", View + "surface { 1 0 0\n# more to come\n", SyntaxAt(3, "")},
    {"NulEndsInsideStatement", View + "surface { 1 0 0\0 0 0 0 0 0 0 1 }"s, SyntaxAt(2, "")},
};

INSTANTIATE_TEST_SUITE_P(Table, SyntaxErrorTest, ::testing::ValuesIn(SyntaxCases), testing::CaseName);

}  // namespace
}  // namespace lumivex
