// Lumivex: the host failing under the program, through the real binary. Each
// case checks the one line the program prints, its exit status and the
// exact bytes it leaves in the image file.
//
// Limits (open files, address space, file size) and the break key need
// control over the child that /bin/sh cannot give (dash cannot redirect
// once the open-file limit is low), so those runs are started here with
// fork and exec: standard input /dev/null, output and errors to files, no
// descriptor but those three inherited.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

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

/// Host limits for one child; 0 leaves a limit as it is.
struct Limits {
  rlim_t OpenFiles = 0;
  rlim_t AddressSpace = 0;  ///< bytes
  rlim_t FileSize = 0;      ///< bytes; the child then ignores SIGXFSZ, so writes fail instead
};

/// A run of the binary started with fork and exec.
class Child {
 public:
  Child(const std::string& directory, const std::vector<std::string>& arguments, const Limits& limits = {}) {
    std::vector<std::string> words = {LUMIVEX_BINARY};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    const std::string out = capture.File("out"), err = capture.File("err");
    pid = fork();
    if (pid == 0) Exec(directory, out, err, limits, argv.data());
  }
  ~Child() {
    if (pid > 0 && !waited) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  pid_t Pid() const { return pid; }

  /// Waits for the end: the exit status (128 + signal if killed) and the output.
  RunResult Wait() {
    int raw = 0;
    waitpid(pid, &raw, 0);
    waited = true;
    RunResult result;
    if (WIFEXITED(raw)) result.Status = WEXITSTATUS(raw);
    else if (WIFSIGNALED(raw)) result.Status = 128 + WTERMSIG(raw);
    result.Output = capture.Read("out");
    result.Errors = capture.Read("err");
    return result;
  }

 private:
  // In the child: only calls that are safe after fork.
  [[noreturn]] static void Exec(const std::string& directory, const std::string& out, const std::string& err,
                                const Limits& limits, char** argv) {
    if (chdir(directory.c_str()) != 0) _exit(120);
    const int in = open("/dev/null", O_RDONLY);
    const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || o < 0 || e < 0 || dup2(in, 0) < 0 || dup2(o, 1) < 0 || dup2(e, 2) < 0) _exit(121);
    for (int fd = 3; fd < 4096; ++fd) close(fd);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    signal(SIGINT, SIG_DFL);
    if (limits.FileSize != 0) signal(SIGXFSZ, SIG_IGN);
    const auto limit = [](int resource, rlim_t value) {
      if (value == 0) return;
      const rlimit l{value, value};
      if (setrlimit(resource, &l) != 0) _exit(122);
    };
    limit(RLIMIT_NOFILE, limits.OpenFiles);
    limit(RLIMIT_AS, limits.AddressSpace);
    limit(RLIMIT_FSIZE, limits.FileSize);
    execv(argv[0], argv);
    _exit(127);
  }

  TempDir capture;
  pid_t pid = -1;
  bool waited = false;
};

/// A 10 by 30 picture of one colour (no shapes): every pixel is the bytes
/// 51, 102, 153 (blue 0.2, green 0.4, red 0.6 of 255, each just off an integer).
const char* const PlainScene =
    "viewpoint {\n"
    "  from 0 0 -5 at 0 0 0 up 0 1 0 angle 60 aspect 1\n"
    "  resolution 10 30\n"
    "  background 0.6 0.4 0.2\n"
    "}\n";

std::string PlainLines(int width, int lines) {
  std::string bytes;
  for (int i = 0; i < width * lines; ++i) bytes += "\x33\x66\x99";
  return bytes;
}

std::string Parsed(const std::string& name) { return "Succesfully parsed input file " + name + "\n"; }

// ---------------------------------------------------------------------------
// Creating the image file.

// The directory of the image file vanishes between the opening of the scene
// file and its resolution statement: the scene comes through a FIFO, and the
// writer removes the FIFO and its directory before it sends the text.
TEST(FaultInjectionTest, ImageDirectoryMissingIsError3) {
  TempDir dir;
  const std::string sub = dir.File("gone");
  const std::string fifo = sub + "/scene.scn";
  ASSERT_EQ(mkdir(sub.c_str(), 0755), 0);
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);

  Child child(dir.Path(), {"gone/scene.scn", "-s"});
  // Opening the write end without blocking fails until the program has opened the read end.
  int writer = -1;
  for (int tries = 0; tries < 10000 && writer < 0; ++tries) {
    writer = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    if (writer < 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_GE(writer, 0) << "the program never opened the scene file";
  ASSERT_EQ(unlink(fifo.c_str()), 0);
  ASSERT_EQ(rmdir(sub.c_str()), 0);
  const std::string scene = PlainScene;
  ASSERT_EQ(write(writer, scene.data(), scene.size()), static_cast<ssize_t>(scene.size()));
  close(writer);
  const RunResult result = child.Wait();

  EXPECT_EQ(result.Status, 3);
  EXPECT_EQ(result.Output, Banner() + "Runtime error 003 at TgaImage.Open.\n");
  EXPECT_EQ(result.Errors, "");
  EXPECT_FALSE(dir.Exists("gone"));
}

// With the limit at 4 the scene file takes descriptor 3 and the image file
// finds none left. An image file from an earlier run is left as it was.
TEST(FaultInjectionTest, NoDescriptorLeftIsError4) {
  if (Sanitized) GTEST_SKIP() << "the sanitizers' checks need descriptors of their own";
  TempDir dir;
  dir.Write("plain.scn", PlainScene);
  dir.Write("plain.tga", "earlier picture");
  Limits limits;
  limits.OpenFiles = 4;

  Child child(dir.Path(), {"plain.scn", "-s"}, limits);
  const RunResult result = child.Wait();

  EXPECT_EQ(result.Status, 4);
  EXPECT_EQ(result.Output, Banner() + "Runtime error 004 at TgaImage.Open.\n");
  EXPECT_EQ(result.Errors, "");
  EXPECT_EQ(dir.Read("plain.tga"), "earlier picture");
}

TEST(FaultInjectionTest, ImageNameTakenByADirectoryIsError5) {
  TempDir dir;
  dir.Write("plain.scn", PlainScene);
  ASSERT_EQ(mkdir(dir.File("plain.tga").c_str(), 0755), 0);
  dir.Write("plain.tga/inside", "kept");

  const RunResult result = RunLumivex(dir.Path(), {"plain.scn", "-s"});

  EXPECT_EQ(result.Status, 5);
  EXPECT_EQ(result.Output, Banner() + "Runtime error 005 at TgaImage.Open.\n");
  EXPECT_EQ(result.Errors, "");
  EXPECT_TRUE(std::filesystem::is_directory(dir.File("plain.tga")));
  EXPECT_EQ(dir.Read("plain.tga/inside"), "kept");
}

// The program's own memory as the scene file: it opens, and the first read
// (at address 0, never mapped) fails with EIO.
TEST(FaultInjectionTest, SceneReadFailureIsError100) {
  TempDir dir;
  ASSERT_EQ(symlink("/proc/self/mem", dir.File("mem.scn").c_str()), 0);

  const RunResult result = RunLumivex(dir.Path(), {"mem.scn", "-s"});

  EXPECT_EQ(result.Status, 100);
  EXPECT_EQ(result.Output, Banner() + "Runtime error 100 at ParseSceneFile.\n");
  EXPECT_EQ(result.Errors, "");
  EXPECT_FALSE(dir.Exists("mem.tga"));
}

// ---------------------------------------------------------------------------
// Writing it.

// /dev/full takes the file's creation and refuses every write, so the header
// write inside Open is the one that fails.
TEST(FaultInjectionTest, FullDeviceFailsTheHeaderWriteInOpen) {
  TempDir dir;
  dir.Write("plain.scn", PlainScene);
  ASSERT_EQ(symlink("/dev/full", dir.File("plain.tga").c_str()), 0);

  const RunResult result = RunLumivex(dir.Path(), {"plain.scn", "-s"});

  EXPECT_EQ(result.Status, 101);
  EXPECT_EQ(result.Output, Banner() + "Runtime error 101 at TgaImage.Open.\n");
  EXPECT_EQ(result.Errors, "");
  EXPECT_EQ(std::filesystem::read_symlink(dir.File("plain.tga")), "/dev/full");
}

// The disk fills in the middle of the picture: a 512-byte file-size limit
// takes the header and 16 lines of 30 bytes, then 14 bytes of line 17.
TEST(FaultInjectionTest, DiskFullDuringTheLinesIsError101AtWriteLine) {
  TempDir dir;
  dir.Write("plain.scn", PlainScene);
  Limits limits;
  limits.FileSize = 512;

  Child child(dir.Path(), {"plain.scn", "-s"}, limits);
  const RunResult result = child.Wait();

  EXPECT_EQ(result.Status, 101);
  EXPECT_EQ(result.Output, Banner() + Parsed("plain.scn") + "Runtime error 101 at TgaImage.WriteLine.\n");
  EXPECT_EQ(result.Errors, "");
  const std::string expected = (TgaHeader(10, 30) + PlainLines(10, 30)).substr(0, 512);
  EXPECT_TRUE(dir.Read("plain.tga") == expected) << Bytes(dir.Read("plain.tga"));
}

// A scene without a resolution statement never has an image file, whatever
// the command line sets: nothing is traced and nothing is created.
class NoResolutionTest : public ::testing::TestWithParam<std::vector<std::string>> {};

TEST_P(NoResolutionTest, IsError103BeforeAnyPixel) {
  TempDir dir;
  dir.Write("bare.scn",
            "viewpoint { from 0 0 -5 at 0 0 0 up 0 1 0 angle 60 aspect 1 }\n"
            "surface { 1 0 0 0.1 0 0 0 0 0 10 }\nsphere { 0 0 0 1 }\n");
  std::vector<std::string> arguments = {"bare.scn", "-s"};
  arguments.insert(arguments.end(), GetParam().begin(), GetParam().end());

  const RunResult result = RunLumivex(dir.Path(), arguments);

  EXPECT_EQ(result.Status, 103);
  EXPECT_EQ(result.Output, Banner() + Parsed("bare.scn") + "Runtime error 103 at TgaImage.WriteLine.\n");
  EXPECT_EQ(result.Errors, "");
  EXPECT_FALSE(dir.Exists("bare.tga"));
}

INSTANTIATE_TEST_SUITE_P(Sizes, NoResolutionTest,
                         ::testing::Values(std::vector<std::string>{}, std::vector<std::string>{"-w4", "-h4"},
                                           std::vector<std::string>{"-w2048", "-h65535"}),
                         [](const auto& info) {
                           return info.param.empty() ? std::string("NoSize") : "Size" + info.param[0].substr(2);
                         });

// ---------------------------------------------------------------------------
// Memory.

struct MemoryCase {
  const char* Name;
  const char* Statement;  ///< repeated until the heap is gone
  const char* Operation;  ///< the allocation that finds it gone
};

void PrintTo(const MemoryCase& c, std::ostream* os) { *os << c.Statement; }

class MemoryExhaustedTest : public ::testing::TestWithParam<MemoryCase> {};

// A million statements under a 32 MiB address space: the heap runs out in
// the middle of the parse, after the resolution statement made the header.
TEST_P(MemoryExhaustedTest, IsError203NamingTheAllocation) {
  if (Sanitized) GTEST_SKIP() << "the sanitizers cannot run under an address-space limit";
  const MemoryCase& c = GetParam();
  TempDir dir;
  std::string scene = "v{resolution 4 4}\nf{1 0 0 0 0 0 0 0 0 1}\n";
  for (int i = 0; i < 1000000; ++i) scene += c.Statement;
  dir.Write("many.scn", scene);
  Limits limits;
  limits.AddressSpace = 32u << 20;

  Child child(dir.Path(), {"many.scn", "-s"}, limits);
  const RunResult result = child.Wait();

  EXPECT_EQ(result.Status, 203);
  EXPECT_EQ(result.Output, Banner() + "Runtime error 203 at " + c.Operation + ".\n");
  EXPECT_EQ(result.Errors, "");
  EXPECT_TRUE(dir.Read("many.tga") == TgaHeader(4, 4)) << Bytes(dir.Read("many.tga"));
}

INSTANTIATE_TEST_SUITE_P(Statements, MemoryExhaustedTest,
                         ::testing::Values(MemoryCase{"Spheres", "s{0 0 9 1}\n", "Sphere.Init"},
                                           MemoryCase{"Planes", "p{0 1 0 1}\n", "Plane.Init"},
                                           MemoryCase{"Quadrics", "q{1 0 0 0 1 0 0 1 0 1}\n", "Quadric.Init"},
                                           MemoryCase{"Lights", "l{0 0 9 1 1 1}\n", "PointLight.Init"},
                                           MemoryCase{"Surfaces", "f{1 1 1 1 1 1 1 1 1 1}\n", "Surface.Init"}),
                         [](const auto& info) { return std::string(info.param.Name); });

// ---------------------------------------------------------------------------
// The break key.

// A long render of one colour (256 by 65535, fifty quadrics that no ray can
// hit) is broken off once two lines are in the file. The process ends with
// 255 and no message, and the file holds the header and whole lines only.
TEST(FaultInjectionTest, BreakKeyEndsWith255AndWholeLines) {
  TempDir dir;
  std::string scene =
      "viewpoint { from 0 0 -5 at 0 0 0 up 0 1 0 angle 60 aspect 1\n"
      "  resolution 256 65535 background 0.6 0.4 0.2 }\n"
      "surface { 1 1 1 0 0 0 0 0 0 1 }\n";
  for (int i = 0; i < 50; ++i) scene += "quadric { 0 0 0 0 0 0 0 0 0 1 }\n";  // 1 = 0: no point at all
  dir.Write("long.scn", scene);
  const size_t line = 3 * 256;

  Child child(dir.Path(), {"long.scn", "-s"});
  for (int tries = 0; tries < 20000; ++tries) {
    struct stat info {};
    if (stat(dir.File("long.tga").c_str(), &info) == 0 && static_cast<size_t>(info.st_size) >= 18 + 2 * line)
      break;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_EQ(kill(child.Pid(), SIGINT), 0);
  const RunResult result = child.Wait();

  EXPECT_EQ(result.Status, 255);
  EXPECT_EQ(result.Output, Banner() + Parsed("long.scn"));
  EXPECT_EQ(result.Errors, "");
  const std::string image = dir.Read("long.tga");
  ASSERT_GE(image.size(), 18 + 2 * line);
  const size_t lines = (image.size() - 18) / line;
  EXPECT_EQ((image.size() - 18) % line, 0u) << image.size() << " bytes: a line was cut";
  EXPECT_LT(lines, 65535u) << "the render finished before the break";
  EXPECT_TRUE(image == TgaHeader(256, 65535) + PlainLines(256, static_cast<int>(lines)));
}

}  // namespace
}  // namespace lumivex
