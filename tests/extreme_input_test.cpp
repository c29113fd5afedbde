// Lumivex: inputs at the far end of what a user can feed the program, through
// the real binary: a million shapes, lines of megabytes, a hundred thousand
// comment lines, the largest pictures, and the scenes fuzzing found faults
// with. Where the expected picture is not worked out by hand, the scene is
// built so that it must give the same picture as a small plain scene.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "shared_cases.h"
#include "test_support.h"

namespace lumivex {
namespace {

using testing::Banner;
using testing::Bytes;
using testing::RunLumivex;
using testing::RunResult;
using testing::TempDir;
using testing::TgaHeader;

using testing::Sanitized;

std::string Parsed(const std::string& name) { return "Succesfully parsed input file " + name + "\n"; }

/// One red sphere in front of the eye, lit from the upper left, at 6 by 4:
/// the middle pixels see the sphere, the corners the background.
const char* const PlainView =
    "viewpoint { from 0 0 -5 at 0 0 0 up 0 1 0 angle 30 aspect 1.5 resolution 6 4 background 0 0 0.2 }";
const char* const PlainBody[] = {"surface { 1 0 0 0.1 0 0 0 0 0 10 }", "light { 5 5 -5 1 1 1 }", "sphere { 0 0 0 1 }"};

std::string PlainScene(const std::string& line_end = "\n") {
  std::string scene = std::string(PlainView) + line_end;
  for (const char* statement : PlainBody) scene += statement + line_end;
  return scene;
}

/// Output and picture of a scene file named `name`, rendered silently.
struct Render {
  RunResult Run;
  std::string Image;
};

Render RenderScene(const std::string& name, const std::string& scene, std::vector<std::string> options = {}) {
  TempDir dir;
  dir.Write(name, scene);
  options.insert(options.begin(), {name, "-s"});
  Render render{RunLumivex(dir.Path(), options), ""};
  const std::string image = name.substr(0, name.find('.')) + ".tga";
  render.Image = dir.Read(image);
  return render;
}

/// The same console text and the same picture; the reference must have succeeded.
void ExpectSameRender(const Render& got, const Render& want) {
  ASSERT_EQ(want.Run.Status, 0) << want.Run.Output;
  EXPECT_EQ(got.Run.Status, 0);
  EXPECT_EQ(got.Run.Output, want.Run.Output);
  EXPECT_EQ(got.Run.Errors, "");
  EXPECT_TRUE(got.Image == want.Image) << Bytes(got.Image) << "\ninstead of\n" << Bytes(want.Image);
}

// ---------------------------------------------------------------------------
// Fuzzing findings.

// Spheres whose centres differ by less than about 1e-307 along an axis made
// the index's binning scale infinite; the float-to-integer conversion of
// infinity is undefined and picked a bin far outside the array. The spheres
// coincide for every ray, so the picture is that of one sphere.
class TinySpacingTest : public ::testing::TestWithParam<const char*> {};

TEST_P(TinySpacingTest, CoincidentSpheresRenderAsOne) {
  std::string scene = std::string(PlainView) + "\n" + PlainBody[0] + "\n" + PlainBody[1] + "\n";
  std::string single = scene + "sphere { 0 0 0 1 }\n";
  for (int i = 0; i < 6; ++i)
    scene += i % 2 == 0 ? "sphere { 0 0 0 1 }\n" : "sphere { 0 " + std::string(GetParam()) + " 0 1 }\n";

  const Render got = RenderScene("t.scn", scene);
  const Render want = RenderScene("t.scn", single);

  ASSERT_EQ(got.Run.Status, 0) << got.Run.Output;
  EXPECT_EQ(got.Run.Output.substr(0, Banner().size() + Parsed("t.scn").size()), Banner() + Parsed("t.scn"));
  EXPECT_TRUE(got.Image == want.Image) << Bytes(got.Image);
}

INSTANTIATE_TEST_SUITE_P(Offsets, TinySpacingTest,
                         ::testing::Values("2.2250738585072014e-308", "4.9406564584124654e-324", "1e-310"),
                         [](const auto& param_info) { return "Case" + std::to_string(param_info.index); });

// ---------------------------------------------------------------------------
// Many shapes.

/// A final-report line: its label and the counter, as the report prints them.
std::string CounterLine(const std::string& label, double value) {
  char number[64];
  std::snprintf(number, sizeof number, "%10.0f", value);
  return label + number;
}

double CounterOf(const std::string& report, const std::string& label) {
  const size_t at = report.find("\n" + label);
  return at == std::string::npos ? -1 : std::stod(report.substr(at + 1 + label.size()));
}

// A million spheres off to the side and behind the eye: no ray of the plain
// scene can meet one, so the picture and every count but the intersection
// tests are those of the plain scene, and every ray tests every sphere.
TEST(ExtremeInputTest, MillionSpheresParseAndRender) {
  constexpr int Crowd = Sanitized ? 100000 : 1000000;
  std::string scene = PlainScene();
  scene.reserve(scene.size() + 24 * Crowd);
  char statement[64];
  for (int i = 0; i < Crowd; ++i) {
    std::snprintf(statement, sizeof statement, "s{%d %d -20 0.25}\n", 1000 + i % 1000, i / 1000);
    scene += statement;
  }
  const Render got = RenderScene("crowd.scn", scene);
  const Render want = RenderScene("crowd.scn", PlainScene());

  ASSERT_EQ(want.Run.Status, 0);
  ASSERT_EQ(got.Run.Status, 0) << got.Run.Output;
  EXPECT_TRUE(got.Image == want.Image) << Bytes(got.Image);
  const std::string total = "Total number of intersects     ";
  const std::string sphere = "Sphere                         ";
  const double tests = CounterOf(want.Run.Output, "Total number of rays           ") +
                       CounterOf(want.Run.Output, "Total number of shadow test    ");
  std::string expected = want.Run.Output;
  const std::string plainTotal = CounterLine(total, tests) + "\n" + CounterLine(sphere, tests);
  const size_t at = expected.find(plainTotal);
  ASSERT_NE(at, std::string::npos) << expected;
  expected.replace(at, plainTotal.size(),
                   CounterLine(total, tests * (Crowd + 1)) + "\n" + CounterLine(sphere, tests * (Crowd + 1)));
  EXPECT_EQ(got.Run.Output, expected);
}

// ---------------------------------------------------------------------------
// Long lines: only the first 255 characters of a line are read.

struct LongLineCase {
  const char* Name;
  std::string Scene;
  std::string Plain;  ///< the same scene without what lies beyond column 255
};

void PrintTo(const LongLineCase& c, std::ostream* os) { *os << c.Name; }

// What follows column 255 would cover the eye with a white sphere if it
// were read.
std::string Junk(size_t bytes) {
  const std::string hidden = " surface { 1 1 1 1 1 1 0 0 0 1 } sphere { 0 0 -5 2 }";
  std::string junk;
  while (junk.size() < bytes) junk += hidden;
  return junk;
}

std::string PaddedTo255(const std::string& statement) { return statement + std::string(255 - statement.size(), ' '); }

std::vector<LongLineCase> LongLineCases() {
  std::vector<LongLineCase> cases;
  std::string padded, carriage;
  for (const std::string& line :
       {std::string(PlainView), std::string(PlainBody[0]), std::string(PlainBody[1]), std::string(PlainBody[2])}) {
    padded += PaddedTo255(line) + Junk(1 << 20) + "\n";
    carriage += PaddedTo255(line) + Junk(1 << 20) + "\r\n";
  }
  cases.push_back({"EveryLineAMegabyte", padded, PlainScene()});
  cases.push_back({"MegabyteLinesEndingInCrLf", carriage, PlainScene()});
  const std::string one = std::string(PlainView) + " " + PlainBody[0] + " " + PlainBody[1] + " " + PlainBody[2];
  cases.push_back({"LastLineWithoutLineEnd", "# the scene\n" + PaddedTo255(one) + Junk(4 << 20), one});
  return cases;
}

class LongLineTest : public ::testing::TestWithParam<LongLineCase> {};

TEST_P(LongLineTest, RestOfTheLineIsNeverRead) {
  ExpectSameRender(RenderScene("long.scn", GetParam().Scene), RenderScene("long.scn", GetParam().Plain));
}

INSTANTIATE_TEST_SUITE_P(Layouts, LongLineTest, ::testing::ValuesIn(LongLineCases()), testing::CaseName);

// A word, a number or a comment that fills the 255 characters of a long line
// is still open when yytext is full.
class LongTokenTest : public ::testing::TestWithParam<char> {};

TEST_P(LongTokenTest, FillsYytext) {
  const std::string scene = std::string(PlainView) + "\n" + std::string(4 << 20, GetParam()) + "\n";
  const Render got = RenderScene("word.scn", scene);
  EXPECT_EQ(got.Run.Status, 1);
  EXPECT_EQ(got.Run.Output, Banner() + "LexLib: yytext overflow\n");
  EXPECT_TRUE(got.Image == TgaHeader(6, 4)) << Bytes(got.Image);
}

INSTANTIATE_TEST_SUITE_P(Characters, LongTokenTest, ::testing::Values('x', '7', '#'), [](const auto& param_info) {
  return param_info.param == 'x' ? "Letters" : param_info.param == '7' ? "Digits" : "Comment";
});

// ---------------------------------------------------------------------------
// Many lines.

class CommentLinesTest : public ::testing::TestWithParam<const char*> {};

std::string CommentLines(int count, const std::string& line_end) {
  std::string text;
  for (int i = 1; i <= count; ++i) text += "# comment line " + std::to_string(i) + line_end;
  return text;
}

TEST_P(CommentLinesTest, HundredThousandCommentLinesAreSkipped) {
  const std::string line_end = GetParam();
  ExpectSameRender(RenderScene("notes.scn", CommentLines(100000, line_end) + PlainScene(line_end)),
                   RenderScene("notes.scn", PlainScene(line_end)));
}

// Line numbers go on past 32767 and 65535.
TEST_P(CommentLinesTest, LineNumbersDoNotWrap) {
  const std::string line_end = GetParam();
  const Render got = RenderScene("notes.scn", CommentLines(100000, line_end) + PlainScene(line_end) + "spere");
  EXPECT_EQ(got.Run.Status, 1);
  EXPECT_EQ(got.Run.Output, Banner() + "notes.scn: 100005: syntax error at or before 'spere'.\n");
}

INSTANTIATE_TEST_SUITE_P(LineEnds, CommentLinesTest, ::testing::Values("\n", "\r\n", "\r"), [](const auto& param_info) {
  const std::string end = param_info.param;
  return end == "\n" ? "Lf" : end == "\r\n" ? "CrLf" : "Cr";
});

// ---------------------------------------------------------------------------
// Large pictures.

/// Runs the binary in the directory and gives its peak resident set in KiB (-1 on failure).
long PeakResidentKiB(const std::string& directory, const std::vector<std::string>& arguments, int& status) {
  std::vector<std::string> words = {LUMIVEX_BINARY};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    const int null = open("/dev/null", O_RDWR);
    if (chdir(directory.c_str()) != 0 || null < 0 || dup2(null, 0) < 0 || dup2(null, 1) < 0) _exit(120);
    execv(argv[0], argv.data());
    _exit(127);
  }
  int raw = 0;
  rusage usage{};
  if (pid < 0 || wait4(pid, &raw, 0, &usage) != pid) return -1;
  status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
  return usage.ru_maxrss;
}

// A picture 2048 wide and 4096 high (24 MiB of pixels) needs no more memory
// than one 256 high: lines go to the file as they are done. The picture is
// the background alone, so every byte of the file is known.
TEST(ExtremeInputTest, TallPictureStreamsInConstantMemory) {
  TempDir dir;
  dir.Write("tall.scn",
            "viewpoint { from 0 0 -5 at 0 0 0 up 0 1 0 angle 60 aspect 1 resolution 1 1 "
            "background 0.6 0.4 0.2 }\n");
  int shortStatus = -1, tallStatus = -1;
  const long shortPeak = PeakResidentKiB(dir.Path(), {"tall.scn", "-s", "-w2048", "-h256"}, shortStatus);
  const long tallPeak = PeakResidentKiB(dir.Path(), {"tall.scn", "-s", "-w2048", "-h4096"}, tallStatus);

  ASSERT_EQ(shortStatus, 0);
  ASSERT_EQ(tallStatus, 0);
  std::string line;
  for (int i = 0; i < 2048; ++i) line += "\x33\x66\x99";  // blue 0.2, green 0.4, red 0.6 of 255
  std::string expected = TgaHeader(2048, 4096);
  for (int y = 0; y < 4096; ++y) expected += line;
  const std::string image = dir.Read("tall.tga");
  EXPECT_EQ(image.size(), expected.size());
  EXPECT_TRUE(image == expected);
  ASSERT_GT(shortPeak, 0);
  EXPECT_LT(tallPeak, shortPeak + 8 * 1024) << "peak " << tallPeak << " KiB against " << shortPeak << " KiB";
}

}  // namespace
}  // namespace lumivex
