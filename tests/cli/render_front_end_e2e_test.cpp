// Lumivex: whole runs of lumivex-render, through the binary, held against
// lumivex's own pictures, reports and error lines.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "test_support.h"

namespace lumivex {
namespace {

using namespace std::chrono_literals;
using testing::TempDir;

const std::string Python = "/usr/bin/python3";  // Debian's, with Pillow

std::string Quote(const std::string& text) {
  std::string quoted = "'";
  for (const char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct ShellRun {
  int Status = -1;
  std::string Out, Err;
};

// Runs a shell command in `dir` with $R naming lumivex-render and $L lumivex.
ShellRun Shell(const std::string& dir, const std::string& command) {
  const TempDir capture;
  const std::string line = "cd " + Quote(dir) +
                           " && R=" + Quote(std::filesystem::absolute(LUMIVEX_RENDER_BINARY).string()) +
                           " L=" + Quote(std::filesystem::absolute(LUMIVEX_BINARY).string()) + " && { " + command +
                           "; } >" + Quote(capture.File("out")) + " 2>" + Quote(capture.File("err"));
  const int raw = std::system(("/bin/sh -c " + Quote(line)).c_str());
  ShellRun run;
  run.Status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  run.Out = Slurp(capture.File("out"));
  run.Err = Slurp(capture.File("err"));
  return run;
}

std::vector<std::string> FilesIn(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// The RGB bytes of a PNG as Pillow decodes them, after its size as "WxH\n".
std::string DecodedPng(const std::string& path) {
  const TempDir out;
  const std::string script =
      "import sys\nfrom PIL import Image\nim = Image.open(sys.argv[1])\nim.load()\nassert im.mode == 'RGB'\n"
      "open(sys.argv[2], 'wb').write(b'%dx%d\\n' % im.size + im.tobytes())\n";
  const std::string command = Python + " -c " + Quote(script) + " " + Quote(path) + " " + Quote(out.File("rgb"));
  if (std::system(command.c_str()) != 0) return "undecodable";
  return Slurp(out.File("rgb"));
}

// What a TGA of the renderer holds, in the form DecodedPng gives.
std::string TgaAsRgb(const std::string& tga) {
  if (tga.size() < 18) return "no picture";
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(tga[i]); };
  std::string rgb = std::to_string(byte(12) | byte(13) << 8) + "x" + std::to_string(byte(14) | byte(15) << 8) + "\n";
  for (size_t i = 18; i + 2 < tga.size(); i += 3) rgb += {tga[i + 2], tga[i + 1], tga[i]};
  return rgb;
}

const std::string Plain =
    "viewpoint { from 0 0 -5 at 0 0 0 up 0 1 0 angle 60 aspect 1 resolution 16 12 background 0.2 0.3 0.4 }\n"
    "surface { 0.7 0.2 0.1 0.1 0.1 0.1 0.3 0.3 0.3 20 }\nlight { 5 5 -5 0.8 0.8 0.8 }\n"
    "sphere { 0 0 0 1.5 }\nplane { 0 1 0 1.5 }\nquadric { 1 1 0 0 0 0 0 0 0 -0.5 }\n";

// The sample scenes, at a reduced size, give lumivex's bytes and counts on
// one thread and on all, and their PNG decodes to the same pixels.
TEST(RenderFrontEnd, SameBytesCountsAndPixelsAsLumivex) {
  const TempDir dir;
  for (const std::string scene : {"demo", "flake", "mirrors", "quadrics"}) {
    std::filesystem::copy_file(std::string(LUMIVEX_SOURCE_DIR) + "/scenes/" + scene + ".scn", dir.File(scene + ".scn"),
                               std::filesystem::copy_options::overwrite_existing);
    const ShellRun classic = Shell(dir.Path(), "$L " + scene + ".scn -w48 -h36 -s");
    ASSERT_EQ(classic.Status, 0) << scene;
    const std::string report = classic.Out.substr(classic.Out.find("Finished Rendering"));
    const std::string picture = dir.Read(scene + ".tga");
    for (const std::string threads : {"1", "0"}) {
      const ShellRun render = Shell(dir.Path(), "$R " + scene + ".scn -s 48x36 -j " + threads + " -o r.tga --stats");
      ASSERT_EQ(render.Status, 0) << render.Err;
      EXPECT_EQ(render.Err, report) << scene << " on " << threads;
      EXPECT_TRUE(dir.Read("r.tga") == picture) << scene << " on " << threads;
    }
    ASSERT_EQ(Shell(dir.Path(), "$R " + scene + ".scn -s 48x36 -o r.png").Status, 0);
    EXPECT_EQ(DecodedPng(dir.File("r.png")), TgaAsRgb(picture)) << scene;
  }
}

// Any path, standard input and standard output: the same picture.
TEST(RenderFrontEnd, TakesAnyPathStandardInputAndOutput) {
  const TempDir dir;
  const std::string name = "a scene with a name far longer than eight.scn";
  std::filesystem::create_directory(dir.File("sub dir"));
  dir.Write("sub dir/" + name, Plain);
  dir.Write("p.scn", Plain);
  ASSERT_EQ(Shell(dir.Path(), "$L p.scn -s").Status, 0);
  const std::string expected = dir.Read("p.tga");

  // An absolute path, with spaces and a long name: the picture is named
  // after the whole stem, in the current folder.
  const ShellRun absolute = Shell(dir.Path(), "$R -f tga " + Quote(dir.File("sub dir/" + name)));
  ASSERT_EQ(absolute.Status, 0) << absolute.Err;
  EXPECT_TRUE(dir.Read("a scene with a name far longer than eight.tga") == expected);

  const ShellRun piped = Shell(dir.Path(), "$R - -o - -f tga <p.scn");
  ASSERT_EQ(piped.Status, 0) << piped.Err;
  EXPECT_TRUE(piped.Out == expected);

  // Several scenes, one after another, into a folder.
  std::filesystem::create_directory(dir.File("out"));
  dir.Write("q.scn", Plain);
  const ShellRun several = Shell(dir.Path(), "$R p.scn q.scn -o out -q");
  ASSERT_EQ(several.Status, 0) << several.Err;
  EXPECT_EQ(FilesIn(dir.File("out")), (std::vector<std::string>{"p.png", "q.png"}));
  EXPECT_EQ(DecodedPng(dir.File("out/q.png")), TgaAsRgb(expected));
}

struct FailureCase {
  const char* Name;
  std::string Command;  ///< $R run on s.scn (the plain scene at 320 x 240)
  int Status;
  std::string Message;  ///< a part of the error output
  std::string Target;   ///< a file that held "old" before and must still hold it, or ""
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.Name; }

class RenderFailureTest : public ::testing::TestWithParam<FailureCase> {};

// A failed write leaves no part of a picture behind: the target, if there
// was one, keeps what it held, and no temporary file is left over.
TEST_P(RenderFailureTest, LeavesNoPartialPicture) {
  const FailureCase& c = GetParam();
  const TempDir dir;
  std::string scene = Plain;
  scene.replace(scene.find("16 12"), 5, "320 240");
  dir.Write("s.scn", scene);
  if (!c.Target.empty()) dir.Write(c.Target, "old");
  const std::vector<std::string> before = FilesIn(dir.Path());
  const ShellRun run = Shell(dir.Path(), c.Command);
  EXPECT_EQ(run.Status, c.Status) << run.Err;
  EXPECT_NE(run.Err.find(c.Message), std::string::npos) << run.Err;
  EXPECT_EQ(FilesIn(dir.Path()), before);
  if (!c.Target.empty()) {
    EXPECT_EQ(dir.Read(c.Target), "old");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RenderFailureTest,
    ::testing::Values(
        FailureCase{"MissingFolder", "$R s.scn -o no/such/s.png", 3,
                    "lumivex-render: error: cannot write a picture in no/such: No such file or directory\n", ""},
        FailureCase{"UnwritableFolder", "$R s.scn -o /proc/s.png", 3,
                    "lumivex-render: error: cannot write a picture in /proc", ""},
        // 64 blocks of 512 bytes hold less than the 230,418 bytes of the TGA.
        FailureCase{"FileSizeLimitTga", "ulimit -f 64; $R s.scn -o s.tga", 3,
                    "cannot write the picture s.tga (Runtime error 101 at TgaImage.WriteLine.)", "s.tga"},
        FailureCase{"FileSizeLimitPng", "ulimit -f 64; $R s.scn -o s.png", 3, "cannot write the picture s.png",
                    "s.png"},
        FailureCase{"StandardOutputFull", "$R s.scn -o - >/dev/full", 3,
                    "lumivex-render: error: cannot write the picture to standard output\n", ""},
        FailureCase{"SceneError", "echo 'sphere' >>s.scn; $R s.scn -o s.png", 2, "s.scn:7:7: error:", "s.png"},
        FailureCase{"OverwriteScene", "$R s.scn -f tga -o ./s.scn", 1,
                    "lumivex-render: the picture ./s.scn would overwrite the scene file s.scn\n", ""}),
    [](const auto& test) { return std::string(test.param.Name); });

// Ctrl-C in the middle of a render stops it at once, removes the
// temporary file and exits with 130; the old picture stays.
TEST(RenderFrontEnd, InterruptRemovesTheTemporaryPicture) {
  const TempDir dir;
  dir.Write("long.scn", testing::LongPlainScene());
  dir.Write("long.png", "old");
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (chdir(dir.Path().c_str()) != 0) _exit(99);
    execl(LUMIVEX_RENDER_BINARY, "lumivex-render", "long.scn", "-j1", "-q", static_cast<char*>(nullptr));
    _exit(98);
  }
  // Until the temporary TGA holds some lines.
  const auto started = std::chrono::steady_clock::now();
  const auto partSize = [&] {
    for (const std::string& name : FilesIn(dir.Path()))
      if (name.find(".part-") != std::string::npos) return std::filesystem::file_size(dir.File(name));
    return std::uintmax_t{0};
  };
  while (partSize() < 100000 && std::chrono::steady_clock::now() - started < 20s) std::this_thread::sleep_for(10ms);
  EXPECT_GE(partSize(), 100000u);
  kill(child, SIGINT);
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 130);
  EXPECT_EQ(FilesIn(dir.Path()), (std::vector<std::string>{"long.png", "long.scn"}));
  EXPECT_EQ(dir.Read("long.png"), "old");
}

struct SceneErrorCase {
  const char* Name;
  std::string Scene;
  std::string Report;  ///< the whole error output
};

void PrintTo(const SceneErrorCase& c, std::ostream* os) { *os << c.Name; }

class RenderSceneErrorTest : public ::testing::TestWithParam<SceneErrorCase> {};

const std::string View = "viewpoint { from 0 0 -5 at 0 0 0 up 0 1 0 angle 60 aspect 1 resolution 4 3 }\n";
const std::string Surface = "surface { 1 1 1 0 0 0 0 0 0 1 }\n";

// Each error as FILE:LINE:COLUMN with the line and a caret; the line and
// the message are those of lumivex's error line.
TEST_P(RenderSceneErrorTest, PointsAtTheToken) {
  const SceneErrorCase& c = GetParam();
  const TempDir dir;
  dir.Write("e.scn", c.Scene);
  const ShellRun render = Shell(dir.Path(), "$R e.scn -q");
  EXPECT_EQ(render.Status, 2);
  EXPECT_EQ(render.Err, c.Report);
  EXPECT_EQ(FilesIn(dir.Path()), std::vector<std::string>{"e.scn"});
  // lumivex's last line is "e.scn: LINE: MESSAGE", or the message alone
  // (a scanner failure, or one of no place in the text).
  const ShellRun classic = Shell(dir.Path(), "$L e.scn -s");
  std::string last = classic.Out.substr(0, classic.Out.size() - 1);
  last = last.substr(last.rfind('\n') + 1);
  const std::smatch place = [&] {
    std::smatch m;
    std::regex_search(render.Err, m, std::regex("^e\\.scn(:[0-9]+)?(:[0-9]+)?: error: (.*)\n"));
    return m;
  }();
  ASSERT_FALSE(place.empty()) << render.Err;
  const std::string line = place[1].matched ? "e.scn: " + place[1].str().substr(1) + ": " : "";
  EXPECT_EQ(last, (last.rfind("e.scn: ", 0) == 0 ? line : "") + place[3].str());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RenderSceneErrorTest,
    ::testing::Values(
        SceneErrorCase{"Syntax", View + Surface + "  spere { 0 0 0 1 }\n",
                       "e.scn:3:3: error: syntax error at or before 'spere'.\n   spere { 0 0 0 1 }\n   ^~~~~\n"},
        SceneErrorCase{"AtTheEnd", View + "sphere { 0 0 0",
                       "e.scn:2:15: error: syntax error at or before ''.\n sphere { 0 0 0\n               ^\n"},
        SceneErrorCase{"Comma", View + "light { 1,2 3 1 1 1 }\n",
                       "e.scn:2:10: error: syntax error at or before ','.\n light { 1,2 3 1 1 1 }\n          ^\n"},
        SceneErrorCase{"TabsKept", View + "\tsphere\t}\n",
                       "e.scn:2:9: error: syntax error at or before '}'.\n \tsphere\t}\n \t      \t^\n"},
        SceneErrorCase{"NumberOutOfRange", View + "sphere { 0 0 1e999 1 }\n",
                       "e.scn:2:14: error: number out of range at or before '1e999'.\n sphere { 0 0 1e999 1 }\n"
                       "              ^~~~~\n"},
        // The line is cut to 255 characters, all of one word: too long a token.
        SceneErrorCase{"OverLongLine", View + std::string(300, 'x') + "\n",
                       "e.scn:2:1: error: LexLib: yytext overflow\n " + std::string(255, 'x') + "\n ^" +
                           std::string(254, '~') + "\n"},
        SceneErrorCase{"SizeOutOfRange", "viewpoint { resolution 4000 3 }\n",
                       "e.scn:1:29: error: image size 4000 x 3 is out of range at or before '3'.\n"
                       " viewpoint { resolution 4000 3 }\n                             ^\n"},
        SceneErrorCase{"NoSurface", View + "sphere { 0 0 0 1 }\n",
                       "e.scn:2:18: error: shape has no surface at or before '}'.\n sphere { 0 0 0 1 }\n"
                       "                  ^\n"},
        SceneErrorCase{"ZeroNormal", View + Surface + "plane { 0 0 0 1 }\n",
                       "e.scn:3:17: error: plane normal is zero at or before '}'.\n plane { 0 0 0 1 }\n"
                       "                 ^\n"},
        SceneErrorCase{"NoResolution", "viewpoint { from 0 0 -5 at 0 0 0 up 0 1 0 angle 60 aspect 1 }\n",
                       "e.scn: error: Runtime error 103 at TgaImage.WriteLine.\n"
                       "e.scn: note: the scene has no resolution statement\n"},
        SceneErrorCase{"Overflow",
                       View + "surface { 1e300 1e300 1e300 0 0 0 0 0 0 0 }\nlight { 0 0 -5 1e300 1e300 1e300 }\n"
                              "sphere { 0 0 0 1 }\n",
                       "e.scn: error: Error in rendering: arithmetic overflow in line 1\n"}),
    [](const auto& test) { return std::string(test.param.Name); });

TEST(RenderFrontEnd, UsageHelpAndVersion) {
  const TempDir dir;
  const ShellRun help = Shell(dir.Path(), "$R --help");
  EXPECT_EQ(help.Status, 0);
  EXPECT_EQ(help.Out.rfind("Usage: lumivex-render [OPTION]... SCENE...\n", 0), 0u);
  EXPECT_EQ(help.Err, "");
  const ShellRun version = Shell(dir.Path(), "$R --version");
  EXPECT_EQ(version.Status, 0);
  EXPECT_EQ(version.Out, "lumivex-render 0.001 Alpha 21/06\n");
  const ShellRun wrong = Shell(dir.Path(), "$R --size 3000x2 x.scn");
  EXPECT_EQ(wrong.Status, 1);
  EXPECT_EQ(wrong.Err, "lumivex-render: width 3000 is out of range (1 to 2048)\n");
  EXPECT_EQ(FilesIn(dir.Path()), std::vector<std::string>{});
}

// With stderr a file there is no progress line, and so no escape code.
TEST(RenderFrontEnd, NoProgressWhenStandardErrorIsAFile) {
  const TempDir dir;
  std::string scene = testing::LongPlainScene();
  scene.replace(scene.find("65535"), 5, "4000");  // about half a second on one thread
  dir.Write("s.scn", scene);
  const ShellRun run = Shell(dir.Path(), "$R s.scn -j1");
  EXPECT_EQ(run.Status, 0);
  EXPECT_EQ(run.Err, "");
}

// The progress line in a real terminal (tmux): one line, never wrapped,
// fitted to 80 and to 132 columns.
TEST(RenderFrontEnd, ProgressLineFitsTheTerminal) {
  if (std::system("command -v tmux >/dev/null") != 0) GTEST_SKIP() << "tmux is missing (make test installs it)";
  const TempDir dir;
  dir.Write("long.scn", testing::LongPlainScene());
  for (const int columns : {80, 132}) {
    // A server of its own for each size: one just killed may still hold its socket.
    const std::string socket = "lumivex-test-" + std::to_string(getpid()) + "-" + std::to_string(columns);
    const auto tmux = [&](const std::string& arguments) {
      return Shell(dir.Path(), "tmux -L " + socket + " " + arguments);
    };
    ASSERT_EQ(tmux("new-session -d -s p -x " + std::to_string(columns) + " -y 10 \"$R long.scn -j1; sleep 60\"").Status,
              0);
    std::string screen;
    const auto started = std::chrono::steady_clock::now();
    do {
      std::this_thread::sleep_for(100ms);
      screen = tmux("capture-pane -p -t p").Out;
    } while (screen.find("lines/s") == std::string::npos && std::chrono::steady_clock::now() - started < 20s);
    tmux("kill-server");
    std::vector<std::string> lines;
    for (size_t at = 0, end; (end = screen.find('\n', at)) != std::string::npos; at = end + 1)
      if (end > at) lines.push_back(screen.substr(at, end - at));
    ASSERT_EQ(lines.size(), 1u) << screen;
    EXPECT_EQ(lines[0].size(), static_cast<size_t>(columns - 1)) << lines[0];
    EXPECT_TRUE(std::regex_match(
        lines[0], std::regex(" *[0-9]+% \\[#*-*\\] [0-9]+/65535 [0-9]+ lines/s [0-9:]+ elapsed [0-9:?]+ left")))
        << lines[0];
  }
}

// Watch mode: three edits, the second an error and the third its fix,
// give three renders and one error, and the picture on disk is whole at
// every step.
TEST(RenderFrontEnd, WatchRendersAgainOnEveryEdit) {
  const TempDir dir;
  dir.Write("w.scn", Plain);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (chdir(dir.Path().c_str()) != 0 || freopen("err.txt", "w", stderr) == nullptr) _exit(99);
    execl(LUMIVEX_RENDER_BINARY, "lumivex-render", "--watch", "w.scn", "-q", static_cast<char*>(nullptr));
    _exit(98);
  }
  const auto lines = [&] {
    const std::string text = dir.Read("err.txt");
    return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
  };
  const auto waitForLines = [&](int count) {
    const auto started = std::chrono::steady_clock::now();
    while (lines() < count && std::chrono::steady_clock::now() - started < 20s) std::this_thread::sleep_for(20ms);
    return lines();
  };
  std::string red = Plain;
  red.replace(red.find("0.7 0.2 0.1"), 11, "0.9 0.1 0.1");
  std::string broken = red + "sphere {\n";
  const std::string rendered = ": rendered 16x12 in ";
  EXPECT_EQ(waitForLines(1), 1);
  EXPECT_EQ(DecodedPng(dir.File("w.png")).size(), 6 + 16 * 12 * 3u);
  dir.Write("w.scn", red);
  EXPECT_EQ(waitForLines(2), 2);
  const std::string redPicture = DecodedPng(dir.File("w.png"));
  EXPECT_EQ(redPicture.size(), 6 + 16 * 12 * 3u);
  dir.Write("w.scn", broken);
  // The error with its source line and caret, then the status line.
  EXPECT_EQ(waitForLines(6), 6);
  EXPECT_EQ(DecodedPng(dir.File("w.png")), redPicture);
  dir.Write("w.scn", Plain);
  EXPECT_EQ(waitForLines(7), 7);
  kill(child, SIGINT);
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_EQ(WEXITSTATUS(status), 130);
  const std::string log = dir.Read("err.txt");
  size_t renders = 0;
  for (size_t at = 0; (at = log.find(rendered, at)) != std::string::npos; ++at) ++renders;
  EXPECT_EQ(renders, 3u) << log;
  EXPECT_NE(log.find("w.scn:7:9: error: syntax error at or before ''.\n"), std::string::npos) << log;
  EXPECT_EQ(FilesIn(dir.Path()), (std::vector<std::string>{"err.txt", "w.png", "w.scn"}));
  ASSERT_EQ(Shell(dir.Path(), "$L w.scn -s").Status, 0);
  EXPECT_EQ(DecodedPng(dir.File("w.png")), TgaAsRgb(dir.Read("w.tga")));
}

}  // namespace
}  // namespace lumivex
