// Lumivex: the host failing while a picture is rendered, through the real
// binary: the console failing in the middle of a text, closing the image
// failing, a write failing with progress screens on, memory running out on a
// worker thread, and a break during a slow, blocking image write.
//
// The faults come from a small library put in with LD_PRELOAD (the tests
// build it; tests/shim), so each one strikes at an exact byte. The sanitizer
// build has no such library and skips those cases.
#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/processors.h"
#include "test_support.h"

namespace lumivex {
namespace {

using testing::Banner;
using testing::Bytes;
using testing::EvenlySpreadSpheres;
using testing::RunLumivex;
using testing::RunResult;
using testing::TempDir;
using testing::TgaHeader;

/// A picture of one colour, no shapes: every pixel is 51, 102, 153 (blue
/// 0.2, green 0.4, red 0.6 of 255, each within 1e-14 of a whole number).
std::string OneColourScene(int width, int height) {
  return "viewpoint {\n  from 0 0 -5 at 0 0 0 up 0 1 0 angle 60 aspect 1\n  resolution " + std::to_string(width) + " " +
         std::to_string(height) + "\n  background 0.6 0.4 0.2\n}\n";
}

std::string OneColourLines(int width, int lines) {
  std::string bytes;
  for (int i = 0; i < width * lines; ++i) bytes += "\x33\x66\x99";
  return bytes;
}

std::string Parsed(const std::string& name) { return "Succesfully parsed input file " + name + "\n"; }

size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

#ifdef LUMIVEX_HOST_FAULTS
/// The shell words that put the fault library under the binary with settings.
std::string WithFaults(const std::string& settings) {
  return settings + " LD_PRELOAD=" + std::string(LUMIVEX_HOST_FAULTS);
}
#define SKIP_WITHOUT_HOST_FAULTS() (void)0
#else
std::string WithFaults(const std::string&) { return ""; }
#define SKIP_WITHOUT_HOST_FAULTS() GTEST_SKIP() << "no fault library in this build"
#endif

// The text of a scene error cannot be written (the console took the banner
// and no more): the run ends with the console's failure, 101, not with the
// scene error's own status.
TEST(ConsoleFailureTest, ErrorTextThatCannotBeWrittenEndsWith101) {
  SKIP_WITHOUT_HOST_FAULTS();
  TempDir dir;
  dir.Write("bad.scn", "viewpoint { from 0 0 }\n");
  const std::string limit = std::to_string(Banner().size());
  const RunResult result = RunLumivex(dir.Path(), {"bad.scn", "-s"}, WithFaults("LUMIVEX_SHIM_STDOUT_LIMIT=" + limit));
  EXPECT_EQ(result.Status, 101);
  EXPECT_EQ(result.Output, Banner());
  EXPECT_EQ(result.Errors, "");
}

// The console fails thirty bytes into the final report: 101, and the output
// is the text up to there.
TEST(ConsoleFailureTest, FinalReportCutShortEndsWith101) {
  SKIP_WITHOUT_HOST_FAULTS();
  TempDir dir;
  dir.Write("cut.scn", OneColourScene(3, 2));
  const std::string before = Banner() + Parsed("cut.scn");
  const RunResult result = RunLumivex(dir.Path(), {"cut.scn", "-s"},
                                      WithFaults("LUMIVEX_SHIM_STDOUT_LIMIT=" + std::to_string(before.size() + 30)));
  EXPECT_EQ(result.Status, 101);
  EXPECT_EQ(result.Output.substr(0, before.size()), before);
  EXPECT_EQ(result.Output.size(), before.size() + 30);
  EXPECT_EQ(result.Output.substr(before.size(), 19), "Finished Rendering ");
  EXPECT_TRUE(dir.Read("cut.tga") == TgaHeader(3, 2) + OneColourLines(3, 2)) << Bytes(dir.Read("cut.tga"));
}

// Closing the finished image fails: runtime error 101 at TgaImage.Done,
// after the whole report; every byte of the picture was written.
TEST(ImageCloseFailureTest, IsError101AtDone) {
  SKIP_WITHOUT_HOST_FAULTS();
  TempDir dir;
  dir.Write("shut.scn", OneColourScene(4, 3));
  const RunResult result = RunLumivex(dir.Path(), {"shut.scn", "-s"}, WithFaults("LUMIVEX_SHIM_CLOSE_TGA=1"));
  EXPECT_EQ(result.Status, 101);
  EXPECT_TRUE(EndsWith(result.Output, "\n\nRuntime error 101 at TgaImage.Done.\n")) << result.Output;
  EXPECT_NE(result.Output.find("Finished Rendering shut.scn"), std::string::npos);
  EXPECT_EQ(result.Errors, "");
  EXPECT_TRUE(dir.Read("shut.tga") == TgaHeader(4, 3) + OneColourLines(4, 3)) << Bytes(dir.Read("shut.tga"));
}

// The disk fills five bytes into line 7 of a 10 by 40 picture, progress
// screens on: a screen for each of the seven lines written, none for the
// line that failed, then the error.
TEST(ImageWriteFailureTest, ProgressScreensOnlyForLinesWritten) {
  SKIP_WITHOUT_HOST_FAULTS();
  TempDir dir;
  dir.Write("full.scn", OneColourScene(10, 40));
  const int room = 18 + 7 * 30 + 5;
  const RunResult result =
      RunLumivex(dir.Path(), {"full.scn"}, WithFaults("LUMIVEX_SHIM_TGA_LIMIT=" + std::to_string(room)));
  EXPECT_EQ(result.Status, 101);
  EXPECT_EQ(Count(result.Output, "Traced line: "), 7u) << result.Output;
  EXPECT_NE(result.Output.find("Traced line: 6\n"), std::string::npos);
  EXPECT_TRUE(EndsWith(result.Output, "\nRuntime error 101 at TgaImage.WriteLine.\n")) << result.Output;
  EXPECT_EQ(Count(result.Output, "Finished Rendering"), 0u);
  const std::string expected = (TgaHeader(10, 40) + OneColourLines(10, 8)).substr(0, room);
  EXPECT_TRUE(dir.Read("full.tga") == expected) << Bytes(dir.Read("full.tga"));
}

// Every worker thread finds the heap gone when its memory pool takes its
// first chunk: runtime error 203 at MemoryPool.Allocate, and the file holds the
// header only, not a picture of whatever the slots held.
TEST(WorkerMemoryTest, ExhaustedOnAWorkerIs203AndNoWrongLines) {
  SKIP_WITHOUT_HOST_FAULTS();
  if (UsableProcessors() < 2) GTEST_SKIP() << "one processor: no worker threads";
  TempDir dir;
  dir.Write("heap.scn", OneColourScene(8, 64));
  const RunResult result = RunLumivex(dir.Path(), {"heap.scn", "-s"}, WithFaults("LUMIVEX_SHIM_WORKER_NO_MEMORY=1"));
  EXPECT_EQ(result.Status, 203);
  EXPECT_EQ(result.Output, Banner() + Parsed("heap.scn") + "Runtime error 203 at MemoryPool.Allocate.\n");
  EXPECT_EQ(result.Errors, "");
  EXPECT_TRUE(dir.Read("heap.tga") == TgaHeader(8, 64)) << Bytes(dir.Read("heap.tga"));
}

// The workers are started before the index is built, and wait for it. Once
// the calling thread has started the first, its next allocation (the
// index's) finds the heap gone: runtime error 203 naming the build, the
// header alone in the file, and the waiting workers stopped and joined.
TEST(WorkerMemoryTest, ExhaustedBuildingTheIndexWhileWorkersWaitIs203) {
  SKIP_WITHOUT_HOST_FAULTS();
  if (UsableProcessors() < 2) GTEST_SKIP() << "one processor: no worker threads";
  TempDir dir;
  dir.Write("index.scn", OneColourScene(8, 64));  // two batches of 32 lines: two workers
  const RunResult result =
      RunLumivex(dir.Path(), {"index.scn", "-s"}, WithFaults("LUMIVEX_SHIM_NO_HEAP_AFTER_THREADS=1"));
  EXPECT_EQ(result.Status, 203);
  EXPECT_EQ(result.Output, Banner() + Parsed("index.scn") + "Runtime error 203 at AcceleratedObjects.Build.\n");
  EXPECT_EQ(result.Errors, "");
  EXPECT_TRUE(dir.Read("index.tga") == TgaHeader(8, 64)) << Bytes(dir.Read("index.tga"));
}

// Memory runs out while the workers are started: the first worker starts
// the others, and once it has started the second (the second thread in
// all), it has no memory for the third. The run goes on with the two it
// has, and gives what a run without the fault gives.
TEST(WorkerMemoryTest, ExhaustedStartingAWorkerRendersOnTheOnesStarted) {
  SKIP_WITHOUT_HOST_FAULTS();
  if (UsableProcessors() < 3) GTEST_SKIP() << "fewer than three processors: no third worker to start";
  TempDir dir;
  dir.Write("start.scn", OneColourScene(8, 128));  // four batches of 32 lines: four workers
  const RunResult plain = RunLumivex(dir.Path(), {"start.scn"});
  const std::string image = dir.Read("start.tga");
  const RunResult result = RunLumivex(dir.Path(), {"start.scn"}, WithFaults("LUMIVEX_SHIM_NO_HEAP_AFTER_THREADS=2"));
  EXPECT_EQ(result.Status, 0);
  EXPECT_EQ(result.Output, plain.Output);
  EXPECT_EQ(result.Errors, "");
  EXPECT_TRUE(dir.Read("start.tga") == image);
}

// Memory runs out on the worker that builds the sphere hierarchy, which the
// grid's scene needs first for the middle pixel of line 0 (an eye ray with no
// x component): run-time error 203 naming the build, no line written, and no
// worker left waiting for the hierarchy. So too when nothing at all can be
// had after that (the unwinding out of the build must then need no memory).
TEST(WorkerMemoryTest, ExhaustedBuildingTheHierarchyIs203NamingTheBuild) {
  SKIP_WITHOUT_HOST_FAULTS();
  if (UsableProcessors() < 2) GTEST_SKIP() << "one processor: no worker threads";
  TempDir dir;
  std::string scene =
      // Two lines of a batch each, so that two workers trace them; the
      // middle column's rays have no sideways component, which the grid
      // cannot walk, so the first of them builds the hierarchy.
      "viewpoint {\n  from 0 0 -5 at 0 0 0 up 0 1 0 angle 60 aspect 1.5\n  resolution 257 2\n}\n"
      "light { 3 4 -6 1 1 1 }\nsurface { 0.8 0.2 0.2 0.1 0.1 0.1 0 0 0 10 }\n" +
      EvenlySpreadSpheres(4000, 2, "0.04");
  dir.Write("lazy.scn", scene);
  for (const std::string afterwards : {"", " LUMIVEX_SHIM_NOTHING_AFTER_REFUSAL=1"}) {
    SCOPED_TRACE(afterwards);
    const RunResult result =
        RunLumivex(dir.Path(), {"lazy.scn", "-s"}, WithFaults("LUMIVEX_SHIM_WORKER_NO_HEAP=262144" + afterwards));
    EXPECT_EQ(result.Status, 203);
    EXPECT_EQ(result.Output, Banner() + Parsed("lazy.scn") + "Runtime error 203 at AcceleratedObjects.Build.\n");
    EXPECT_EQ(result.Errors, "");
    EXPECT_TRUE(dir.Read("lazy.tga") == TgaHeader(257, 2)) << Bytes(dir.Read("lazy.tga"));
  }
  // The same scene without the fault renders.
  EXPECT_EQ(RunLumivex(dir.Path(), {"lazy.scn", "-s"}).Status, 0);
}

// The program's first allocation of its own is the copy of its arguments,
// made before anything is printed: with no heap at all, the run ends with
// run-time error 203 there, and nothing comes from the C++ run time.
TEST(WorkerMemoryTest, NoHeapForTheArgumentsIs203AtReadCommandLine) {
  SKIP_WITHOUT_HOST_FAULTS();
  TempDir dir;
  dir.Write("plain.scn", OneColourScene(2, 2));
  const RunResult result = RunLumivex(dir.Path(), {"plain.scn", "-s"}, WithFaults("LUMIVEX_SHIM_HEAP_FAILS_FROM=1"));
  EXPECT_EQ(result.Status, 203);
  EXPECT_EQ(result.Output, "Runtime error 203 at ReadCommandLine.\n");
  EXPECT_EQ(result.Errors, "");
  EXPECT_FALSE(dir.Exists("plain.tga"));
}

// True once the writer of a FIFO is blocked part way through a line's
// write: the bytes it has delivered (the `taken` read so far and those the
// pipe holds) end inside a line, and the pipe has held the same for 10 ms.
// False when that is not so within 200 ms, when reading on is wanted.
bool WriterBlockedInsideALine(int fifo, size_t taken, size_t line) {
  int held = -1;
  int steady = 0;
  for (int poll = 0; poll < 100; ++poll) {
    int now = 0;
    if (ioctl(fifo, FIONREAD, &now) != 0) return false;
    steady = now == held ? steady + 1 : 0;
    held = now;
    if (steady == 5) return (taken + static_cast<size_t>(held) - 18) % line != 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return false;
}

// The image file is a FIFO read slowly, so that every line's write (6000
// bytes, more than a pipe takes at once) blocks part way. A break sent
// while the writer is blocked inside a line is taken once the line is
// complete: the reader gets the header and whole lines, then the end, and
// the status is 255.
TEST(SlowImageBreakTest, BreakDuringABlockedWriteEndsOnAWholeLine) {
  TempDir dir;
  dir.Write("slow.scn", OneColourScene(2000, 300));
  ASSERT_EQ(mkfifo(dir.File("slow.tga").c_str(), 0644), 0);
  const std::string binary = LUMIVEX_BINARY;
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.Path().c_str()) != 0) _exit(120);
    const int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    signal(SIGINT, SIG_DFL);
    execl(binary.c_str(), binary.c_str(), "slow.scn", "-s", static_cast<char*>(nullptr));
    _exit(127);
  }
  ASSERT_GT(pid, 0);
  const int fifo = open(dir.File("slow.tga").c_str(), O_RDONLY);
  ASSERT_GE(fifo, 0);
  const size_t line = 3 * 2000;
  std::string image;
  bool broken = false;
  char buffer[1500];
  for (;;) {
    const ssize_t n = read(fifo, buffer, sizeof buffer);
    if (n <= 0) break;
    image.append(buffer, static_cast<size_t>(n));
    if (!broken && image.size() >= 18 + 20 * line && WriterBlockedInsideALine(fifo, image.size(), line)) {
      ASSERT_EQ(kill(pid, SIGINT), 0);
      broken = true;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  close(fifo);
  int raw = 0;
  waitpid(pid, &raw, 0);
  ASSERT_TRUE(broken);
  EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 255) << raw;
  ASSERT_GE(image.size(), 18u);
  EXPECT_EQ((image.size() - 18) % line, 0u) << image.size() << " bytes: a line was cut";
  const int lines = static_cast<int>((image.size() - 18) / line);
  EXPECT_LT(lines, 300) << "the render finished before the break";
  EXPECT_TRUE(image == TgaHeader(2000, 300) + OneColourLines(2000, lines));
}

// A drive-style colon separates like a slash: what follows it is the name,
// cut to 8 characters and an extension of 4 (with its dot), and the image
// goes where the scene is, under the cut name.
TEST(ColonFileNameTest, ColonEndsTheDirectory) {
  struct Case {
    std::string Argument, Input, Image;
  };
  const Case cases[] = {
      {"d:longername.scene", "d:longerna.sce", "d:longerna.tga"},
      {"sub/e:abcdefghijk.scn", "sub/e:abcdefgh.scn", "sub/e:abcdefgh.tga"},
      {"x:y:namewithmore", "x:y:namewith", "x:y:namewith.tga"},
      // A directory of 68 characters loses its colon to the cut at 67.
      {"sub/" + std::string(62, 'q') + "r:name.scn", "sub/" + std::string(62, 'q') + "rname.scn",
       "sub/" + std::string(62, 'q') + "rname.tga"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.Argument);
    TempDir dir;
    ASSERT_EQ(mkdir(dir.File("sub").c_str(), 0755), 0);
    dir.Write(k.Input, OneColourScene(2, 1));
    const RunResult result = RunLumivex(dir.Path(), {k.Argument, "-s"});
    EXPECT_EQ(result.Status, 0) << result.Output;
    EXPECT_EQ(result.Output.substr(0, Banner().size() + Parsed(k.Input).size()), Banner() + Parsed(k.Input));
    EXPECT_TRUE(dir.Read(k.Image) == TgaHeader(2, 1) + OneColourLines(2, 1)) << Bytes(dir.Read(k.Image));
  }
}

}  // namespace
}  // namespace lumivex
