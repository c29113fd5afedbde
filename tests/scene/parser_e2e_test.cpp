// Lumivex: scene files through the real binary: the parser's lines on the
// console, the exit status and what the resolution statement leaves on disk.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "shared_cases.h"
#include "test_support.h"

namespace lumivex {
namespace {

using testing::Banner;
using testing::Bytes;
using testing::RunResult;
using testing::TgaHeader;

// Compared byte for byte with the console output, spelling included, so a change to this text has
// to go together with the program's own.
const std::string Parsed = "Succesfully parsed input file scene.txt\n";

class ParserE2eTest : public ::testing::Test {
 protected:
  // Writes scene.txt and runs the program on it with the options.
  RunResult Run(const std::string& scene, std::vector<std::string> options = {}) {
    // The options come in by value, so putting the scene name in front of them changes a copy and
    // leaves a parameter table's row as it was.
    dir.Write("scene.txt", scene);
    options.insert(options.begin(), "scene.txt");
    return testing::RunLumivex(dir.Path(), options);
  }

  // The whole output is compared, not searched: a second error line, or the parsed line before the
  // error, fails the test just as a wrong message does.
  static void ExpectErrorLine(const RunResult& result, const std::string& line) {
    EXPECT_EQ(result.Status, 1);
    EXPECT_EQ(result.Output, Banner() + line + "\n");
    EXPECT_EQ(result.Errors, "");
  }

  // GoogleTest builds a new fixture object for each test and each parameter, so an image left by
  // one case cannot satisfy or upset the checks of another.
  testing::TempDir dir;
};

// ---------------------------------------------------------------------------
// One error line; no image file unless a resolution statement came first.

// "scene.txt: <line>: <message> at or before '<text>'."
std::string ErrorAt(int line, const std::string& message, const std::string& text) {
  // For example, ErrorAt(3, "syntax error", "spere") gives "scene.txt: 3: syntax error at or
  // before 'spere'." The text is empty when the error comes at the end of the input.
  return "scene.txt: " + std::to_string(line) + ": " + message + " at or before '" + text + "'.";
}

std::string SyntaxAt(int line, const std::string& text) { return ErrorAt(line, "syntax error", text); }

struct ErrorCase {
  const char* Name;
  std::string Scene;
  std::vector<std::string> Options;
  std::string Line;
  // GoogleTest finds this by argument-dependent lookup and shows the case's name in its messages
  // instead of a dump of the object.
  friend void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.Name; }
};

// The parameter comes through WithParamInterface because the fixture already derives from
// ::testing::Test; TestWithParam would bring in a second Test base.
class ParserErrorLineTest : public ParserE2eTest, public ::testing::WithParamInterface<ErrorCase> {};

TEST_P(ParserErrorLineTest, PrintsOneLineAndCreatesNoImage) {
  ExpectErrorLine(Run(GetParam().Scene, GetParam().Options), GetParam().Line);
  // The image takes the scene's name with the extension tga. Cases that do have a resolution
  // statement belong here only if its size is refused, since an accepted one creates the file.
  EXPECT_FALSE(dir.Exists("scene.tga"));
}

const std::string View = "viewpoint { angle 60 }\n";
const std::string Surf = "surface { 1 0 0 0 0 0 0 0 0 1 }\n";
const std::string NoSurface = "shape has no surface";
const std::string ZeroNormal = "plane normal is zero";
const std::string Resolution6448 = "viewpoint { resolution 64 48 }";

// The line number counts the newlines passed: the empty file reports 0, and the file that ends
// inside a statement reports 4, its four lines all being complete. Where two errors apply, the row
// fixes which one is reported. A size error names the statement's last number, because the size is
// checked once both are read. With -w320 alone the height stays 0 and the statement's 48 does not
// fill it in.
const ErrorCase ErrorCases[] = {
    {"EmptyFile", "", {}, SyntaxAt(0, "")},
    {"MisspeltKeywordOnLine3", View + Surf + "spere { 0 0 0 1 }\n", {}, SyntaxAt(3, "spere")},
    {"UpperCaseKeyword", "VIEWPOINT { angle 60 }\n", {}, SyntaxAt(1, "VIEWPOINT")},
    {"Comma", "viewpoint {\n  from 0, 0, -5\n}\n", {}, SyntaxAt(2, ",")},
    {"SphereWithCentreOnly", View + Surf + "sphere { 0 0 0 }\n", {}, SyntaxAt(3, "}")},
    {"EndsInsideStatement", View + Surf + "sphere { 0 0\n# the rest is missing\n", {}, SyntaxAt(4, "")},

    {"NumberOutOfRangeWinsOverSyntaxError", "viewpoint {\n 1e400 }", {}, ErrorAt(2, "number out of range", "1e400")},
    {"SphereWithoutSurface", View + "sphere { 0 0 0 1 }\n", {}, ErrorAt(2, NoSurface, "}")},
    {"PlaneWithoutSurface", View + "plane { 0 1 0 1 }\n", {}, ErrorAt(2, NoSurface, "}")},
    {"QuadricWithoutSurface",
     View + "light { 0 0 0 1 1 1 }\nquadric { 1 0 0 0 1 0 0 1 0 -1 }",
     {},
     ErrorAt(3, NoSurface, "}")},
    {"PlaneNormalZero", View + Surf + "plane { 0 0 0 1 }\n", {}, ErrorAt(3, ZeroNormal, "}")},
    {"PlaneNormalZeroWinsOverNoSurface", View + "plane { 0 0 0 1 }\n", {}, ErrorAt(2, ZeroNormal, "}")},

    {"WidthOptionAloneLeavesHeightZero",
     Resolution6448,
     {"-w320"},
     ErrorAt(1, "image size 320 x 0 is out of range", "48")},
    {"WidthOptionTooWide",
     Resolution6448,
     {"-w3000", "-h10"},
     ErrorAt(1, "image size 3000 x 10 is out of range", "48")},
    {"ResolutionRoundsToZero",
     "viewpoint { resolution 0.4 0.4 }",
     {},
     ErrorAt(1, "image size 0 x 0 is out of range", "0.4")},
};

INSTANTIATE_TEST_SUITE_P(Table, ParserErrorLineTest, ::testing::ValuesIn(ErrorCases), testing::CaseName);

// A syntax error after the resolution statement: the image file keeps the
// header it was created with.
struct HeaderCase {
  const char* Name;
  std::string Resolution;  // the numbers of the statement
  std::vector<std::string> Options;
  // The size expected in the file's header, which is not always the size asked for by the
  // statement or the options.
  std::uint16_t Width, Height;
  friend void PrintTo(const HeaderCase& c, std::ostream* os) { *os << c.Name; }
};

class ParserHeaderTest : public ParserE2eTest, public ::testing::WithParamInterface<HeaderCase> {};

TEST_P(ParserHeaderTest, ResolutionCreatedTheFile) {
  const HeaderCase& c = GetParam();
  ExpectErrorLine(Run("viewpoint {\n  resolution " + c.Resolution + "\n} x", c.Options), SyntaxAt(3, "x"));
  // The whole file is compared, so pixel bytes after the header would fail too.
  EXPECT_EQ(Bytes(dir.Read("scene.tga")), Bytes(TgaHeader(c.Width, c.Height)));
}

// A width other than zero from the options keeps the options' size; with a width of zero the
// statement supplies both numbers. So -h480 alone gives 64 by 48, and -w65536, which wraps to 0 in
// 16 bits, gives 4 by 3 and drops the 7. Halves go to the even neighbour: 320.5 to 320, 321.5 to
// 322, 1.5 and 2.5 both to 2.
const HeaderCase HeaderCases[] = {
    {"FromStatement", "4 3", {}, 4, 3},
    {"OptionsKeepTheirSize", "64 48", {"-w640", "-h480"}, 640, 480},
    {"HeightOptionAloneIsReplaced", "64 48", {"-h480"}, 64, 48},
    {"WidthOption65536StoredAsZero", "4 3", {"-w65536", "-h7"}, 4, 3},
    {"HalfRoundsDownToEven", "320.5 1.5", {}, 320, 2},
    {"HalfRoundsUpToEven", "321.5 2.5", {}, 322, 2},
};

INSTANTIATE_TEST_SUITE_P(Table, ParserHeaderTest, ::testing::ValuesIn(HeaderCases), testing::CaseName);

// ---------------------------------------------------------------------------
// A scene file that cannot be opened.

TEST_F(ParserE2eTest, MissingSceneFile) {
  ExpectErrorLine(testing::RunLumivex(dir.Path(), {"missing.txt"}),
                  "missing.txt: 0: IO Error opening input file at or before ''.");
  EXPECT_FALSE(dir.Exists("missing.tga"));
}

TEST_F(ParserE2eTest, SceneFileIsADirectory) {
  // On Linux fopen can open a directory for reading and only the read fails, so this case may take
  // another path than a missing file; the message has to be the same.
  std::filesystem::create_directory(dir.File("folder"));
  ExpectErrorLine(testing::RunLumivex(dir.Path(), {"folder"}),
                  "folder: 0: IO Error opening input file at or before ''.");
  EXPECT_FALSE(dir.Exists("folder.tga"));
}

// ---------------------------------------------------------------------------
// The image file must never replace the scene file.

const std::string SmallResolution = "viewpoint {\n  angle 60 resolution 4 3\n}\n";

// The image name made from x.tga is x.tga itself. The error comes at the second number of the
// resolution, before the file is created, so the scene must keep its bytes.
TEST_F(ParserE2eTest, SceneNamedLikeItsImage) {
  dir.Write("x.tga", SmallResolution);
  ExpectErrorLine(testing::RunLumivex(dir.Path(), {"x.tga"}),
                  "x.tga: 2: image file would overwrite the scene file at or before '3'.");
  EXPECT_EQ(dir.Read("x.tga"), SmallResolution);
}

// The two names differ but lead to one file, so comparing names alone would not notice that
// creating the image empties the scene.
TEST_F(ParserE2eTest, ImageNameLinksToScene) {
  dir.Write("s.txt", SmallResolution);
#ifdef _WIN32
  std::filesystem::create_hard_link(dir.File("s.txt"), dir.File("s.tga"));  // symbolic links need rights on Windows
#else
  // A relative link target is resolved from the link's own directory, so the bare name is right
  // whatever the current directory is.
  std::filesystem::create_symlink("s.txt", dir.File("s.tga"));
#endif
  ExpectErrorLine(testing::RunLumivex(dir.Path(), {"s.txt"}),
                  "s.txt: 2: image file would overwrite the scene file at or before '3'.");
  EXPECT_EQ(dir.Read("s.txt"), SmallResolution);
#ifndef _WIN32
  // Replacing the link with a new file would leave the scene's text intact, so the link itself is
  // checked as well.
  EXPECT_TRUE(std::filesystem::is_symlink(dir.File("s.tga")));
#endif
}

// This scene has both faults, a size of 0 by 0 and an image name equal to its own; the size error
// is the one reported.
TEST_F(ParserE2eTest, SizeIsCheckedBeforeOverwrite) {
  const std::string scene = "viewpoint { resolution 0 0 }";
  dir.Write("x.tga", scene);
  ExpectErrorLine(testing::RunLumivex(dir.Path(), {"x.tga"}),
                  "x.tga: 1: image size 0 x 0 is out of range at or before '0'.");
  EXPECT_EQ(dir.Read("x.tga"), scene);
}

// ---------------------------------------------------------------------------
// Scenes that parse.

const char* const SmallSceneOneLine =
    "viewpoint { from 0 0 -5 at 0 0 0 up 0 1 0 angle 60 aspect 1 resolution 64 48 "
    "background 0 0 0.2 } surface { 1 0 0 0.1 0 0 0 0 0 10 } light { 5 5 -5 1 1 1 } "
    "sphere { 0 0 0 1 }";

// The same numbers in the same order as the one-line scene, but with carriage returns before the
// newlines and a comment line between statements.
const char* const SmallSceneSpread =
    "viewpoint {\r\n  from 0 0 -5\r\n  at 0 0 0\r\n  up 0 1 0\r\n  angle 60\r\n  aspect 1\r\n"
    "  resolution 64 48\r\n  background 0 0 0.2\r\n}\r\n"
    "# a red ball\r\nsurface {\r\n  1 0 0\r\n  0.1 0 0\r\n  0 0 0\r\n  10\r\n}\r\n"
    "light {\r\n  5 5 -5\r\n  1 1 1\r\n}\r\n"
    "sphere {\r\n  0 0 0\r\n  1\r\n}\r\n";

class SmallSceneE2eTest : public ParserE2eTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(SmallSceneE2eTest, ParsesOnceAndRenders) {
  const RunResult result = Run(GetParam(), {"-s"});
  EXPECT_EQ(result.Status, 0) << result.Output;
  EXPECT_EQ(result.Output.substr(0, Banner().size() + Parsed.size()), Banner() + Parsed);
  // The first parsed line starts right at the banner's length, so a search from one character
  // further on can only find a second one.
  EXPECT_EQ(result.Output.find(Parsed, Banner().size() + 1), std::string::npos) << "parsed twice";
  const std::string image = dir.Read("scene.tga");
  EXPECT_EQ(Bytes(image.substr(0, 18)), Bytes(TgaHeader(64, 48)));
  // 18 header bytes and three for each pixel: 18 + 9216 = 9234.
  EXPECT_EQ(image.size(), 18u + 64 * 48 * 3);
}

INSTANTIATE_TEST_SUITE_P(Layouts, SmallSceneE2eTest, ::testing::Values(SmallSceneOneLine, SmallSceneSpread),
                         [](const auto& param_info) {
                           // The index follows the order of the Values list above, so the two have
                           // to change together.
                           return std::string(param_info.index == 0 ? "OneLine" : "SpreadOverLines");
                         });

// The first resolution sets the size to 2 by 1; the later 5 by 5 neither changes it nor writes
// another header.
TEST_F(ParserE2eTest, SecondResolutionLeavesOneHeader) {
  // Nothing to hit: every pixel is the magenta background (blue 255, green 0, red 255).
  const RunResult result =
      Run("viewpoint { from 0 0 -5 at 0 0 0 up 0 1 0 angle 60 aspect 1\n"
          "  resolution 2 1 resolution 5 5 background 1 0 1 }\n",
          {"-s"});
  EXPECT_EQ(result.Status, 0) << result.Output;
  // The length 6 is needed because the pixel bytes contain zeros: without it the string would end
  // after its first byte.
  EXPECT_EQ(Bytes(dir.Read("scene.tga")), Bytes(TgaHeader(2, 1) + std::string("\xFF\x00\xFF\xFF\x00\xFF", 6)));
}

// ---------------------------------------------------------------------------
// The parser's stacks: every statement inside the viewpoint block keeps one
// entry until the block ends.

struct DepthCase {
  const char* Name;
  // A plain function pointer, so the lambdas in the table must not capture anything.
  std::string (*Statement)(int i);  // the i-th statement; its last number is i
  int Largest;                      // statements in the largest block that parses
  std::string OverflowText;         // yytext when the next one overflows
  friend void PrintTo(const DepthCase& c, std::ostream* os) { *os << c.Name; }
};

// The other numbers are filled with 1, so StatementText("from", 3, 1019) is "from 1 1 1019" and
// the last number tells which statement an error message stopped at.
std::string StatementText(const char* keyword, int numbers, int i) {
  std::string text = keyword;
  for (int n = 1; n < numbers; ++n) text += " 1";
  return text + " " + std::to_string(i);
}

// In each row the largest count and the numbers per statement add up to 1021, as in 1020 + 1 for
// angle and 1018 + 3 for from. Finished statements hold one entry each, while the one being read
// needs room for all its numbers, so longer statements overflow earlier. OverflowText is the last
// number of statement Largest + 1.
const DepthCase DepthCases[] = {
    {"Angle", [](int i) { return StatementText("angle", 1, i); }, 1020, "1021"},
    {"Aspect", [](int i) { return StatementText("aspect", 1, i); }, 1020, "1021"},
    {"From", [](int i) { return StatementText("from", 3, i); }, 1018, "1019"},
    {"At", [](int i) { return StatementText("at", 3, i); }, 1018, "1019"},
    {"Up", [](int i) { return StatementText("up", 3, i); }, 1018, "1019"},
    {"Background", [](int i) { return StatementText("background", 3, i); }, 1018, "1019"},
    {"Resolution", [](int i) { return StatementText("resolution", 2, i); }, 1019, "1020"},
};

class ParserDepthTest : public ParserE2eTest, public ::testing::WithParamInterface<DepthCase> {
 protected:
  // "viewpoint {" on line 1, statement i on line i + 1, the brace after them.
  // The first statement gives the image a size, so an accepted block renders 1 by 1.
  static std::string Block(const DepthCase& c, int statements) {
    std::string text = "viewpoint {\n";
    for (int i = 1; i <= statements; ++i) text += (i == 1 ? std::string("resolution 1 1") : c.Statement(i)) + "\n";
    return text + "}\n";
  }
};

TEST_P(ParserDepthTest, LargestBlockParses) {
  const RunResult result = Run(Block(GetParam(), GetParam().Largest), {"-s"});
  // Only the start of the output is checked: the parsed line shows that the block fitted, whatever
  // the render then prints.
  EXPECT_EQ(result.Output.substr(0, Banner().size() + Parsed.size()), Banner() + Parsed);
}

TEST_P(ParserDepthTest, NextStatementOverflows) {
  const DepthCase& c = GetParam();
  ExpectErrorLine(Run(Block(c, c.Largest + 1), {"-s"}),
                  ErrorAt(c.Largest + 2, "yyparse stack overflow", c.OverflowText));
}

INSTANTIATE_TEST_SUITE_P(Table, ParserDepthTest, ::testing::ValuesIn(DepthCases), testing::CaseName);

}  // namespace
}  // namespace lumivex
