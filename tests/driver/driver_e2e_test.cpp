// Lumivex: whole runs of the program, through the binary and in-process.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/wait.h>
#endif

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "driver/command_line.h"
#include "driver/program.h"
#include "platform/console.h"
#include "shared_cases.h"
#include "test_support.h"

namespace lumivex {
namespace {

using testing::Banner;
using testing::Bytes;
using testing::RunLumivex;
using testing::TempDir;
using testing::TgaHeader;

/// A valid scene: parsed, it would create demo.tga, so its absence shows the
/// scene was never read. 2 by 2 pixels of pure red background, no shapes.
const char* const DemoScene =
    "viewpoint {\n"
    "  from 0 0 -5 at 0 0 0 up 0 1 0\n"
    "  angle 60 aspect 1\n"
    "  resolution 2 2\n"
    "  background 1 0 0\n"
    "}\n";

// directory_iterator gives entries in no fixed order, so the names are sorted before they are
// compared with a fixed list. It does not descend: a subdirectory counts as one name, whatever it
// holds.
std::vector<std::string> FilesIn(const std::string& directory) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(directory))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

struct RefusedCase {
  const char* Name;
  std::vector<std::string> Arguments;
  std::string Output;  ///< after the banner
};

// GoogleTest finds this by argument-dependent lookup and uses it to show the parameter when a case
// fails. The quotes keep an empty argument visible: the arguments demo and an empty string print
// as "demo" "".
void PrintTo(const RefusedCase& c, std::ostream* os) {
  for (const auto& a : c.Arguments) *os << '"' << a << "\" ";
}

class RefusedCommandLineTest : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedCommandLineTest, PrintsAndExitsWithoutTouchingFiles) {
  const RefusedCase& c = GetParam();
  TempDir dir;
  dir.Write("demo", DemoScene);

  const auto result = RunLumivex(dir.Path(), c.Arguments);

  EXPECT_EQ(result.Status, 1);
  EXPECT_EQ(result.Output, Banner() + c.Output);
  EXPECT_EQ(result.Errors, "");
  // Comparing the whole listing, not just the absence of demo.tga, also catches a stray file of
  // any other name.
  EXPECT_EQ(FilesIn(dir.Path()), std::vector<std::string>{"demo"});
}

// The refused argument is echoed whole, exactly as typed, and the usage text follows after a blank
// line. Both the binary and the in-process tests build their expected text here.
std::string OptionError(const std::string& argument) { return "Error in Option: " + argument + "\n\n" + UsageText(); }

// A bad option is refused whether it stands before or after the name, and only the first one is
// reported: with -w32x and -q the error names -w32x. Where the options are valid but no usable
// name is left, the usage text comes without an error line. EmptyNameLast shows that an earlier
// demo does not make up for an empty name after it.
INSTANTIATE_TEST_SUITE_P(Arguments, RefusedCommandLineTest,
                         ::testing::Values(RefusedCase{"NoArguments", {}, UsageText()},
                                           RefusedCase{"UnknownOption", {"demo", "-x"}, OptionError("-x")},
                                           RefusedCase{"OptionBeforeName", {"-x", "demo"}, OptionError("-x")},
                                           RefusedCase{
                                               "FirstBadOptionWins", {"demo", "-w32x", "-q"}, OptionError("-w32x")},
                                           RefusedCase{"LoneDash", {"demo", "-"}, OptionError("-")},
                                           RefusedCase{"BadMode", {"demo", "/ax"}, OptionError("/ax")},
                                           RefusedCase{"OnlyOptions", {"-w2", "-h2", "-s", "/aq"}, UsageText()},
                                           RefusedCase{"EmptyNameLast", {"demo", ""}, UsageText()},
                                           RefusedCase{"AbsolutePathIsAnOption", {"/demo"}, OptionError("/demo")}),
                         testing::CaseName);

// ---------------------------------------------------------------------------
// A complete run of the 2 by 2 scene.

const std::string RedPixel("\0\0\xff", 3);  // blue, green, red
// RedPixel must stay defined above this line, since globals of one source file are initialised in
// order of definition. The pixels take 2 * 2 * 3 = 12 bytes after the header.
const std::string RedPicture = TgaHeader(2, 2) + RedPixel + RedPixel + RedPixel + RedPixel;

// The caller passes the count already padded to ten characters. One string serves both ray lines
// because a scene without shapes reflects nothing, so the total equals the eye rays.
std::string ProgressScreen(int line, const char* rays) {
  return std::string("Rendering: demo\n\nTraced line: ") + std::to_string(line) +
         "\n\n"
         "Total number of rays           " +
         rays +
         "\n"
         "      number of eye rays       " +
         rays +
         "\n"
         "      number of reflected rays          0\n"
         "\n"
         "Total number of shadow tests            0\n"
         "\n";
}

// The counts hold only for the 2 by 2 scene without shapes: four pixels with one eye ray each, so
// 4 / 4 gives the average 1.00000. The name is the one the scene was opened under, which can
// differ from the argument.
std::string FinalReport(const std::string& name = "demo") {
  return "Finished Rendering " + name + "\n" +
         "\n"
         "Total number of rays                    4\n"
         "      number of eye rays                4\n"
         "      number of reflected rays          0\n"
         "\n"
         "Total number of shadow test             0\n"
         "\n"
         "Average number of rays/pixel   1.00000\n"
         "\n"
         "Total number of intersects              0\n"
         "\n"
         "Total number of hits                    0\n"
         "\n"
         "\n";
}

TEST(ProgramRunTest, ProgressScreenAfterEveryLineThenFinalReport) {
  TempDir dir;
  dir.Write("demo", DemoScene);
  const auto result = RunLumivex(dir.Path(), {"demo"});
  EXPECT_EQ(result.Status, 0);
  EXPECT_EQ(result.Errors, "");
  EXPECT_EQ(result.Output, Banner() + "Succesfully parsed input file demo\n" + ProgressScreen(0, "         2") +
                               ProgressScreen(1, "         4") + FinalReport());
  EXPECT_EQ(Bytes(dir.Read("demo.tga")), Bytes(RedPicture));
}

TEST(ProgramRunTest, SilentRunShowsOnlyTheFinalReport) {
  TempDir dir;
  dir.Write("demo", DemoScene);
  // The letters after -s do not keep it from being taken as the silent option.
  const auto result = RunLumivex(dir.Path(), {"demo", "-sxyz"});
  EXPECT_EQ(result.Status, 0);
  EXPECT_EQ(result.Errors, "");
  EXPECT_EQ(result.Output, Banner() + "Succesfully parsed input file demo\n" + FinalReport());
  EXPECT_EQ(Bytes(dir.Read("demo.tga")), Bytes(RedPicture));
}

TEST(ProgramRunTest, AntialiasOptionChangesNothing) {
  for (const char* option : {"-aq", "-an", "-AA"}) {
    // A fresh directory for each option, so a picture left by the previous pass cannot satisfy the
    // check.
    TempDir dir;
    dir.Write("demo", DemoScene);
    const auto result = RunLumivex(dir.Path(), {"-s", option, "demo"});
    EXPECT_EQ(result.Status, 0) << option;
    EXPECT_EQ(Bytes(dir.Read("demo.tga")), Bytes(RedPicture)) << option;
  }
}

TEST(ProgramRunTest, WidthAndHeightOptionsOverrideTheScene) {
  TempDir dir;
  dir.Write("demo", DemoScene);
  // The number may follow a dollar sign or a space. The result is 3 by 1, three pixels instead of
  // the scene's four.
  const auto result = RunLumivex(dir.Path(), {"-w$3", "-h 1", "-s", "demo"});
  EXPECT_EQ(result.Status, 0);
  EXPECT_EQ(Bytes(dir.Read("demo.tga")), Bytes(TgaHeader(3, 1) + RedPixel + RedPixel + RedPixel));
}

TEST(ProgramRunTest, SceneIsReadUnderItsCutNameAndImageGoesBesideIt) {
  TempDir dir;
  std::filesystem::create_directory(dir.File("scenes"));
  // A decoy under the full name: reading it would fail the parse. The program cuts the base name
  // to eight characters and the extension to three, so longscenename.scene becomes longscen.sce.
  dir.Write("scenes/longscenename.scene", "not a scene");
  dir.Write("scenes/longscen.sce", DemoScene);
  const auto result = RunLumivex(dir.Path(), {"scenes/longscenename.scene", "-s"});
  EXPECT_EQ(result.Status, 0) << result.Output;
  EXPECT_EQ(result.Output,
            Banner() + "Succesfully parsed input file scenes/longscen.sce\n" + FinalReport("scenes/longscen.sce"));
  EXPECT_EQ(Bytes(dir.Read("scenes/longscen.tga")), Bytes(RedPicture));
  // No image landed in the working directory.
  EXPECT_EQ(FilesIn(dir.Path()), std::vector<std::string>{"scenes"});
}

TEST(ProgramRunTest, ImageNameTakenByADirectoryIsRuntimeError5) {
  TempDir dir;
  dir.Write("demo.scn", DemoScene);
  std::filesystem::create_directory(dir.File("demo.tga"));
  const auto result = RunLumivex(dir.Path(), {"demo.scn", "-s"});
  EXPECT_EQ(result.Status, 5);
  // No "parsed" line is expected before the error, because the image file is opened while the
  // scene is still being parsed.
  EXPECT_EQ(result.Output, Banner() + "Runtime error 005 at TgaImage.Open.\n");
  EXPECT_EQ(result.Errors, "");
  EXPECT_TRUE(std::filesystem::is_directory(dir.File("demo.tga")));
}

// A console that cannot take the text ends the run as a write failure: the
// report cannot be shown, so the status alone tells, and nothing is parsed.
TEST(ProgramRunTest, ConsoleThatFailsEndsTheRunWith101) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
  TempDir dir;
  dir.Write("demo.scn", DemoScene);
  const std::string command = "cd '" + dir.Path() + "' && '" LUMIVEX_BINARY "' demo.scn -s >/dev/full 2>&1";
  const int raw = std::system(command.c_str());
  // std::system returns a wait status, not an exit code; WEXITSTATUS has a meaning only once
  // WIFEXITED holds.
  ASSERT_TRUE(WIFEXITED(raw));
  EXPECT_EQ(WEXITSTATUS(raw), 101);
  EXPECT_FALSE(dir.Exists("demo.tga"));
}

// ---------------------------------------------------------------------------
// In-process runs: the same texts, caught on a capturing console.

TEST(RunProgramTest, OptionErrorInProcess) {
  Console console;
  // The argument list leaves out the program's own name, and the returned value matches the exit
  // status the binary gives for the same arguments.
  EXPECT_EQ(RunProgram({"demo", "-x"}, console), 1);
  EXPECT_EQ(console.Captured(), Banner() + OptionError("-x"));
}

TEST(RunProgramTest, UsageInProcess) {
  Console console;
  EXPECT_EQ(RunProgram({}, console), 1);
  EXPECT_EQ(console.Captured(), Banner() + UsageText());
}

}  // namespace
}  // namespace lumivex
