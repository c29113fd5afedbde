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
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <thread>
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

/// How the host starts one child: its limits (0 leaves a limit as it is)
/// and what it inherits.
struct Limits {
  rlim_t OpenFiles = 0;
  rlim_t AddressSpace = 0;          ///< bytes
  rlim_t FileSize = 0;              ///< bytes
  rlim_t Stack = 0;                 ///< bytes of the main thread's stack
  bool BreakIgnored = false;        ///< SIGINT ignored, as under trap '' INT
  bool PipeSignalIgnored = false;   ///< SIGPIPE ignored
  bool OutputToClosedPipe = false;  ///< standard output a pipe whose reader is gone
  int Output = -1;                  ///< a descriptor the child takes as standard output instead of the file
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

  /// True once the child has ended, polled for at most `limit`.
  bool EndsWithin(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!waited) {
      if (waitpid(pid, &raw, WNOHANG) == pid) waited = true;
      else if (std::chrono::steady_clock::now() >= deadline) return false;
      else std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }

  /// Waits for the end: the exit status (128 + signal if killed) and the output.
  RunResult Wait() {
    if (!waited) waitpid(pid, &raw, 0);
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
    int ends[2];
    if (limits.OutputToClosedPipe && (pipe(ends) != 0 || close(ends[0]) != 0 || dup2(ends[1], 1) < 0)) _exit(121);
    if (limits.Output >= 0 && dup2(limits.Output, 1) < 0) _exit(121);
    for (int fd = 3; fd < 4096; ++fd) close(fd);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    // The signals as a shell leaves them, unless the case says otherwise.
    signal(SIGINT, limits.BreakIgnored ? SIG_IGN : SIG_DFL);
    signal(SIGXFSZ, SIG_DFL);
    signal(SIGPIPE, limits.PipeSignalIgnored ? SIG_IGN : SIG_DFL);
    const auto limit = [](int resource, rlim_t value) {
      if (value == 0) return;
      const rlimit l{value, value};
      if (setrlimit(resource, &l) != 0) _exit(122);
    };
    limit(RLIMIT_NOFILE, limits.OpenFiles);
    limit(RLIMIT_AS, limits.AddressSpace);
    limit(RLIMIT_FSIZE, limits.FileSize);
    limit(RLIMIT_STACK, limits.Stack);
    execv(argv[0], argv);
    _exit(127);
  }

  TempDir capture;
  pid_t pid = -1;
  int raw = 0;  // the wait status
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

// An endless scene of NULs: the first NUL ends the input, so the run ends at
// once with the empty scene's syntax error instead of reading forever.
TEST(FaultInjectionTest, EndlessNulsEndAtTheFirst) {
  TempDir dir;
  ASSERT_EQ(symlink("/dev/zero", dir.File("x.scn").c_str()), 0);

  Child child(dir.Path(), {"x.scn", "-s"});
  // A second, and more for the sanitizers' slow start.
  ASSERT_TRUE(child.EndsWithin(std::chrono::seconds(Sanitized ? 5 : 1))) << "the scanner kept reading";
  const RunResult result = child.Wait();

  EXPECT_EQ(result.Status, 1);
  EXPECT_EQ(result.Output, Banner() + "x.scn: 1: syntax error at or before ''.\n");
  EXPECT_EQ(result.Errors, "");
  EXPECT_FALSE(dir.Exists("x.tga"));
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
// (ulimit -f 1) takes the header and 16 lines of 30 bytes, then 14 bytes of
// line 17. The write past the limit fails; the host's SIGXFSZ does not kill.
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
                         [](const auto& param_info) {
                           return param_info.param.empty() ? std::string("NoSize")
                                                           : "Size" + param_info.param[0].substr(2);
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
                         testing::CaseName);

// A console that is a closed pipe (lumivex scene.scn | head -1, once head
// is gone) ends the program on SIGPIPE, as it ends other filters; where
// SIGPIPE is ignored, the failed write is run-time error 101, which has
// nowhere to go but the status. The banner is the first write.
TEST(FaultInjectionTest, ClosedPipeConsoleIsSigpipeOr101) {
  TempDir dir;
  dir.Write("plain.scn", PlainScene);
  for (const bool ignored : {false, true}) {
    SCOPED_TRACE(ignored ? "SIGPIPE ignored" : "SIGPIPE as inherited");
    Limits limits;
    limits.OutputToClosedPipe = true;
    limits.PipeSignalIgnored = ignored;

    const RunResult result = Child(dir.Path(), {"plain.scn"}, limits).Wait();

    EXPECT_EQ(result.Status, ignored ? 101 : 128 + SIGPIPE);
    EXPECT_EQ(result.Errors, "");
    EXPECT_FALSE(dir.Exists("plain.tga"));
  }
}

// ---------------------------------------------------------------------------
// The machine stack.

// A run needs at most 64 KiB of the main thread's stack (ulimit -s 64): the
// scanner's input buffer and the parser's stacks are on the heap. The demo
// scene, and a viewpoint block deep enough to fill the parser's stacks, give
// under the limit exactly what they give without it.
TEST(FaultInjectionTest, A64KiBStackIsEnough) {
  TempDir dir;
  std::ifstream demo(LUMIVEX_SOURCE_DIR "/scenes/demo.scn", std::ios::binary);
  ASSERT_TRUE(demo.good());
  dir.Write("demo.scn", std::string(std::istreambuf_iterator<char>(demo), {}));
  const std::string opening = "viewpoint {";
  std::string deep = opening;
  for (int i = 0; i < 1000; ++i) deep += "\n  angle 60";
  dir.Write("deep.scn", deep + std::string(PlainScene).substr(opening.size()));
  Limits small;
  small.Stack = 64 * 1024;

  for (const std::string name : {"demo", "deep"}) {
    SCOPED_TRACE(name);
    const RunResult plain = Child(dir.Path(), {name + ".scn", "-s"}).Wait();
    const std::string image = dir.Read(name + ".tga");
    ASSERT_EQ(plain.Status, 0) << plain.Output;
    ASSERT_TRUE(std::filesystem::remove(dir.File(name + ".tga")));

    const RunResult limited = Child(dir.Path(), {name + ".scn", "-s"}, small).Wait();

    EXPECT_EQ(limited.Status, 0);
    EXPECT_EQ(limited.Output, plain.Output);
    EXPECT_EQ(limited.Errors, "");
    EXPECT_TRUE(dir.Read(name + ".tga") == image);
  }
}

// ---------------------------------------------------------------------------
// The break key.

// A long render of one colour (256 by 65535, fifty quadrics that no ray can
// hit) is broken off once two lines are in the file. The process ends with
// 255 and no message, and the file holds the header and whole lines only.
TEST(FaultInjectionTest, BreakKeyEndsWith255AndWholeLines) {
  TempDir dir;
  dir.Write("long.scn", testing::LongPlainScene());
  const size_t line = 3 * 256;

  Child child(dir.Path(), {"long.scn", "-s"});
  for (int tries = 0; tries < 20000; ++tries) {
    struct stat info {};
    if (stat(dir.File("long.tga").c_str(), &info) == 0 && static_cast<size_t>(info.st_size) >= 18 + 2 * line) break;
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

/// True once the process is blocked in the system call `number`.
bool InSystemCall(pid_t pid, long number) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/syscall");
  long current = -1;
  return (in >> current) && current == number;
}

/// What a run of plain.scn gave, its image file a FIFO.
struct FifoRun {
  RunResult Result;
  std::string Image;  ///< everything the program wrote into the FIFO
};

/// Runs plain.scn with plain.tga a FIFO, so that the program waits in the
/// creation of its image file until the test opens the other end. The break
/// key, which the caller ignores, is pressed while it waits; then the FIFO
/// is read to its end.
FifoRun BreakWhileCreatingTheImage(const Limits& limits) {
  TempDir dir;
  dir.Write("plain.scn", PlainScene);
  FifoRun run;
  EXPECT_EQ(mkfifo(dir.File("plain.tga").c_str(), 0644), 0);

  Child child(dir.Path(), {"plain.scn", "-s"}, limits);
  for (int tries = 0; tries < 10000 && !InSystemCall(child.Pid(), SYS_openat); ++tries)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_TRUE(InSystemCall(child.Pid(), SYS_openat)) << "the program never waited in the creation";
  EXPECT_EQ(kill(child.Pid(), SIGINT), 0);
  const int reader = open(dir.File("plain.tga").c_str(), O_RDONLY | O_NONBLOCK);
  EXPECT_GE(reader, 0);
  for (int tries = 0; reader >= 0 && tries < 10000; ++tries) {
    char buffer[4096];
    const ssize_t n = read(reader, buffer, sizeof buffer);
    if (n == 0) break;  // the writer is gone
    if (n > 0) run.Image.append(buffer, static_cast<size_t>(n));
    else std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  if (reader >= 0) close(reader);
  run.Result = child.Wait();
  return run;
}

/// Reads what `fd` holds (non-blocking) until its writer is gone.
std::string ReadToTheEnd(int fd) {
  std::string bytes;
  for (int idle = 0; idle < 20000;) {
    char buffer[65536];
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n == 0) break;
    if (n > 0) {
      bytes.append(buffer, static_cast<size_t>(n));
      idle = 0;
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      ++idle;
    }
  }
  return bytes;
}

/// True once the process has waited in the system call `number` for 20 ms.
bool WaitsIn(pid_t pid, long number) {
  int steady = 0;
  for (int tries = 0; tries < 10000 && steady < 20; ++tries) {
    steady = InSystemCall(pid, number) ? steady + 1 : 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return steady == 20;
}

// The break key against a run that waits on a FIFO or a pipe. Where the
// wait is to open a file (no reader or no writer yet), the break ends the
// run at once; where it is a write under way (a reader that stopped
// reading), the break waits for that write and the run ends on a whole
// line or a whole screen once the reader reads on.
enum class Waiter { SceneFifo, ImageFifoWithoutReader, ImageFifoStalled, OutputPipeStalled };

struct BreakCase {
  const char* Name;
  Waiter Wait;
  bool EndsWhileWaiting;  ///< within a second of the break, without help
};

void PrintTo(const BreakCase& c, std::ostream* os) { *os << c.Name; }

class BreakWhileWaitingTest : public ::testing::TestWithParam<BreakCase> {};

TEST_P(BreakWhileWaitingTest, EndsWith255AsDocumented) {
  const BreakCase& c = GetParam();
  TempDir dir;
  const bool sceneFifo = c.Wait == Waiter::SceneFifo;
  const bool imageFifo = c.Wait == Waiter::ImageFifoWithoutReader || c.Wait == Waiter::ImageFifoStalled;
  const bool outputPipe = c.Wait == Waiter::OutputPipeStalled;
  if (sceneFifo) {
    ASSERT_EQ(mkfifo(dir.File("long.scn").c_str(), 0644), 0);
  } else {
    dir.Write("long.scn", testing::LongPlainScene());
  }
  if (imageFifo) {
    ASSERT_EQ(mkfifo(dir.File("long.tga").c_str(), 0644), 0);
  }
  int ends[2] = {-1, -1};
  Limits limits;
  if (outputPipe) {
    ASSERT_EQ(pipe(ends), 0);
    limits.Output = ends[1];
  }
  // Progress screens only where the console is the pipe that fills.
  Child child(dir.Path(),
              outputPipe ? std::vector<std::string>{"long.scn"} : std::vector<std::string>{"long.scn", "-s"}, limits);
  if (outputPipe) close(ends[1]);
  const size_t line = 3 * 256;
  std::string image;
  int reader = -1;
  if (c.Wait == Waiter::ImageFifoStalled) {
    // The header and a few lines are read, then no more: the pipe fills
    // and the writer waits inside a write.
    reader = open(dir.File("long.tga").c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    while (image.size() < 18 + 4 * line) {
      char buffer[4096];
      const ssize_t n = read(reader, buffer, sizeof buffer);
      if (n > 0) image.append(buffer, static_cast<size_t>(n));
      else std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  const bool waits =
      WaitsIn(child.Pid(), sceneFifo || c.Wait == Waiter::ImageFifoWithoutReader ? SYS_openat : SYS_write);
  ASSERT_TRUE(waits) << "the program never waited";
  ASSERT_EQ(kill(child.Pid(), SIGINT), 0);

  EXPECT_EQ(child.EndsWithin(std::chrono::seconds(1)), c.EndsWhileWaiting);
  std::string output;
  if (outputPipe) {
    ASSERT_EQ(fcntl(ends[0], F_SETFL, O_NONBLOCK), 0);
    output = ReadToTheEnd(ends[0]);
    close(ends[0]);
  }
  if (imageFifo) {
    if (reader < 0) reader = open(dir.File("long.tga").c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    image += ReadToTheEnd(reader);
    close(reader);
  } else if (!sceneFifo) {
    image = dir.Read("long.tga");
  }
  const RunResult result = child.Wait();

  EXPECT_EQ(result.Status, 255);
  EXPECT_EQ(result.Errors, "");
  if (!outputPipe) output = result.Output;
  if (sceneFifo || c.Wait == Waiter::ImageFifoWithoutReader) {
    EXPECT_EQ(output, Banner());
    EXPECT_EQ(image, "") << "nothing is written to a FIFO that was never opened";
    if (sceneFifo) {
      EXPECT_FALSE(dir.Exists("long.tga"));
    }
    return;
  }
  // A run cut off inside the render: the header and whole lines.
  ASSERT_GE(image.size(), 18 + line);
  EXPECT_EQ((image.size() - 18) % line, 0u) << image.size() << " bytes: a line was cut";
  const auto lines = static_cast<int>((image.size() - 18) / line);
  EXPECT_LT(lines, 65535) << "the render finished before the break";
  EXPECT_TRUE(image == TgaHeader(256, 65535) + PlainLines(256, lines));
  if (!outputPipe) return;
  // The console ends on a whole progress screen.
  const std::string head = Banner() + Parsed("long.scn");
  ASSERT_EQ(output.substr(0, head.size()), head);
  const std::string screenStart = "Rendering: long.scn\n\nTraced line: ";
  const size_t lastScreen = output.rfind(screenStart);
  ASSERT_NE(lastScreen, std::string::npos);
  const size_t second = output.find(screenStart, head.size() + 1);
  ASSERT_NE(second, std::string::npos);
  const std::string first = output.substr(head.size(), second - head.size());
  const std::string last = output.substr(lastScreen);
  EXPECT_EQ(std::count(last.begin(), last.end(), '\n'), std::count(first.begin(), first.end(), '\n'))
      << "the last screen was cut: " << last;
  EXPECT_EQ(last.back(), '\n');
}

INSTANTIATE_TEST_SUITE_P(Waits, BreakWhileWaitingTest,
                         ::testing::Values(BreakCase{"SceneFifoWithoutWriter", Waiter::SceneFifo, true},
                                           BreakCase{"ImageFifoWithoutReader", Waiter::ImageFifoWithoutReader, true},
                                           BreakCase{"ImageFifoReaderStopped", Waiter::ImageFifoStalled, false},
                                           BreakCase{"OutputPipeReaderStopped", Waiter::OutputPipeStalled, false}),
                         [](const auto& param_info) { return std::string(param_info.param.Name); });

// SIGTERM and SIGHUP are not the break key: each ends the process by its
// default action in the middle of a long render, with no message of the
// program's own; the image file keeps what was written until then.
TEST(FaultInjectionTest, TerminateAndHangUpEndByTheirDefaultAction) {
  TempDir dir;
  dir.Write("long.scn", testing::LongPlainScene());
  const std::string picture = TgaHeader(256, 65535) + PlainLines(256, 65535);
  for (const int signal : {SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signal);
    std::filesystem::remove(dir.File("long.tga"));
    Child child(dir.Path(), {"long.scn", "-s"});
    for (int tries = 0; tries < 20000; ++tries) {
      struct stat info {};
      if (stat(dir.File("long.tga").c_str(), &info) == 0 && info.st_size >= 18 + 2 * 3 * 256) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(kill(child.Pid(), signal), 0);
    const RunResult result = child.Wait();

    EXPECT_EQ(result.Status, 128 + signal);
    EXPECT_EQ(result.Output, Banner() + Parsed("long.scn"));
    EXPECT_EQ(result.Errors, "");
    const std::string image = dir.Read("long.tga");
    EXPECT_GE(image.size(), 18u + 2 * 3 * 256);
    EXPECT_LT(image.size(), picture.size()) << "the render finished before the signal";
    EXPECT_TRUE(picture.compare(0, image.size(), image) == 0) << "the image holds bytes of another picture";
  }
}

// A break key that the caller ignored before the start (trap '' INT, a
// background job) stays ignored: the run goes on to its normal end.
TEST(FaultInjectionTest, IgnoredBreakKeyStaysIgnored) {
  Limits limits;
  limits.BreakIgnored = true;
  const FifoRun run = BreakWhileCreatingTheImage(limits);

  EXPECT_EQ(run.Result.Status, 0);
  EXPECT_EQ(run.Result.Output.substr(0, Banner().size() + Parsed("plain.scn").size()), Banner() + Parsed("plain.scn"));
  EXPECT_EQ(run.Result.Errors, "");
  EXPECT_TRUE(run.Image == TgaHeader(10, 30) + PlainLines(10, 30)) << Bytes(run.Image);
}

}  // namespace
}  // namespace lumivex
