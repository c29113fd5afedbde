// Lumivex: the host changing under a run, through the real binary: a scene
// file whose size changes between its check and its read, memory running
// out on a helper of the index build, and names as long as the
// split of the argument makes them.
//
// The faults come from the library put in with LD_PRELOAD (tests/shim);
// the sanitizer build has none and skips those cases. Each run has a time
// limit, so a read or a wait that never ends fails instead of hanging.
#include <sched.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/processors.h"
#include "test_support.h"

namespace lumivex {
namespace {

using testing::Banner;
using testing::Bytes;
using testing::RunLumivex;
using testing::RunResult;
using testing::TempDir;
using testing::TgaHeader;

// A run that outlasts this is killed (status 137): the cases take well
// under a second.
const std::string WithinLimit = "timeout -s KILL 10 ";

#ifdef LUMIVEX_HOST_FAULTS
/// The shell words that put the fault library under the binary with settings.
std::string WithFaults(const std::string& settings) {
  return WithinLimit + "env " + settings + " LD_PRELOAD=" + std::string(LUMIVEX_HOST_FAULTS);
}
#define SKIP_WITHOUT_HOST_FAULTS() (void)0
#else
std::string WithFaults(const std::string&) { return ""; }
#define SKIP_WITHOUT_HOST_FAULTS() GTEST_SKIP() << "no fault library in this build"
#endif

/// The shell words that keep the run on the first of the processors this
/// process may use: one thread, which reads the scene as it scans it.
std::string OnOneProcessor() {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) return "";
  for (size_t cpu = 0; cpu < CPU_SETSIZE; ++cpu)
    if (CPU_ISSET(cpu, &allowed)) return "taskset -c " + std::to_string(cpu) + " ";
  return "";
}

std::string Parsed(const std::string& name) { return "Succesfully parsed input file " + name + "\n"; }

// ---------------------------------------------------------------------------
// The scene file changes between its size check and its read.

/// A scene of more than 64 KiB, the size that several threads read whole
/// and scan ahead: the viewpoint, a long run of comments, and at its very
/// end a sphere around the eye whose ambient colour is the whole picture.
/// A read that stops short of the end loses the sphere (or cuts it).
std::string LargeScene() {
  std::string scene = "viewpoint { from 0 0 -5 at 0 0 0 up 0 1 0 angle 60 aspect 1 resolution 4 3 }\n";
  while (scene.size() < 80 * 1024) scene += "# a comment line that the scanner skips, and skips again, and again\n";
  return scene + "surface { 0 0 0  0.6 0.4 0.2  0 0 0  1 }\nsphere { 0 0 -5 1000 }\n";
}

/// The picture LargeScene gives: every pixel the sphere's ambient colour,
/// blue 0.2, green 0.4, red 0.6 of 255, each just off a whole number.
std::string AmbientPicture() {
  std::string bytes = TgaHeader(4, 3);
  for (int i = 0; i < 4 * 3; ++i) bytes += "\x33\x66\x99";
  return bytes;
}

// fstat reports the file smaller (it grew after its size was taken) or
// larger (it shrank) than it is: the scene is read as it is when read, the
// whole of it, as one thread reads it, and the run ends in time.
TEST(SceneSizeChangeTest, ReadAsItIsWhenRead) {
  SKIP_WITHOUT_HOST_FAULTS();
  if (UsableProcessors() < 2) GTEST_SKIP() << "one processor: the scene is never read whole";
  TempDir dir;
  dir.Write("big.scn", LargeScene());
  const RunResult one = RunLumivex(dir.Path(), {"big.scn", "-s"}, WithinLimit + OnOneProcessor());
  ASSERT_EQ(one.Status, 0) << one.Output;
  ASSERT_TRUE(dir.Read("big.tga") == AmbientPicture()) << Bytes(dir.Read("big.tga"));

  for (const char* shift : {"-30", "-1", "1", "4096"}) {
    SCOPED_TRACE(std::string("size reported ") + shift + " bytes off");
    ASSERT_TRUE(std::filesystem::remove(dir.File("big.tga")));
    const RunResult changed =
        RunLumivex(dir.Path(), {"big.scn", "-s"}, WithFaults(std::string("LUMIVEX_SHIM_SCENE_SIZE=") + shift));
    EXPECT_EQ(changed.Status, 0);
    EXPECT_EQ(changed.Output, one.Output);
    EXPECT_EQ(changed.Errors, "");
    EXPECT_TRUE(dir.Read("big.tga") == AmbientPicture()) << Bytes(dir.Read("big.tga"));
  }
}

// ---------------------------------------------------------------------------
// Memory runs out on a helper of the index build.

/// 2,400 spheres in two tight clusters far apart, seen in a picture of
/// `width` by `height`: a grid would leave most of its cells empty, so the
/// hierarchy is built, the two subtrees below its root as parts of a step
/// on the render workers lent to the build. The text stays under 64 KiB,
/// which is read on one thread (a larger one is scanned ahead on helpers).
std::string TwoClusters(int width, int height) {
  std::string scene = "viewpoint {\n  from 0 0 -60 at 0 0 0 up 0 1 0 angle 60 aspect 1\n  resolution " +
                      std::to_string(width) + " " + std::to_string(height) +
                      "\n}\nlight { 3 4 -60 1 1 1 }\nsurface { 0.8 0.2 0.2 0.1 0.1 0.1 0 0 0 10 }\n";
  for (int i = 0; i < 2400; ++i) {
    const auto at = [&](int k) { return std::to_string(((i * k) % 997) / 997.0).substr(0, 5); };
    scene += "s{" + std::to_string(i % 2 == 0 ? -20 : 20) + "." + std::to_string(i % 10) + " " + at(389) + " " +
             at(571) + " 0.03}\n";
  }
  return scene;
}

// Every allocation of 4 KiB or more fails on the threads but the first, and
// the first thread's own wait for one of those to fail: the subtrees the
// helpers take fail there, while the caller's would not. A 16 by 64 picture
// is four batches of lines, so up to four workers come up and are lent to
// the build (the scene is small enough that the parser's thread reads it
// alone, and no helper of its own fails). The helper's failure comes back
// to the caller as run-time error 203 naming the build, with the header
// alone in the file, and the run ends in time (no worker left waiting).
// The same scene without the fault renders.
TEST(BuildHelperMemoryTest, ExhaustedOnTheHelperIs203NamingTheBuild) {
  SKIP_WITHOUT_HOST_FAULTS();
  if (UsableProcessors() < 2) GTEST_SKIP() << "one processor: the hierarchy is built on one thread";
  TempDir dir;
  const std::string scene = TwoClusters(16, 64);
  ASSERT_LT(scene.size(), 64u * 1024);
  dir.Write("pair.scn", scene);
  const RunResult result = RunLumivex(dir.Path(), {"pair.scn", "-s"}, WithFaults("LUMIVEX_SHIM_HELPER_NO_HEAP=4096"));
  EXPECT_EQ(result.Status, 203);
  EXPECT_EQ(result.Output, Banner() + Parsed("pair.scn") + "Runtime error 203 at AcceleratedObjects.Build.\n");
  EXPECT_EQ(result.Errors, "");
  EXPECT_TRUE(dir.Read("pair.tga") == TgaHeader(16, 64)) << Bytes(dir.Read("pair.tga"));

  const RunResult plain = RunLumivex(dir.Path(), {"pair.scn", "-s"}, WithinLimit);
  EXPECT_EQ(plain.Status, 0) << plain.Output;
  EXPECT_EQ(dir.Read("pair.tga").size(), 18u + 3 * 16 * 64);
}

// ---------------------------------------------------------------------------
// The longest names.

/// A 2 by 1 picture of one colour: the bytes 51, 102, 153 twice.
const char* const SmallScene =
    "viewpoint { from 0 0 -5 at 0 0 0 up 0 1 0 angle 60 aspect 1 resolution 2 1 background 0.6 0.4 0.2 }\n";
const std::string SmallPicture = TgaHeader(2, 1) + "\x33\x66\x99\x33\x66\x99";

// A directory part of 67 characters and a name of 8 with an extension of
// 4: the scene is read and the picture written under names of 79
// characters. One character more in each part is cut: the directory loses
// its last "/", so the name is that of a file in the directory above.
TEST(LongestNamesTest, ReadAndWrittenUnderTheNamesOfTheSplit) {
  const std::string outer(30, 'p'), inner(35, 'q');
  struct Case {
    const char* Name;
    std::string Argument, Input, Image;
  };
  const Case cases[] = {
      {"Longest", outer + "/" + inner + "/abcdefgh.scn", outer + "/" + inner + "/abcdefgh.scn",
       outer + "/" + inner + "/abcdefgh.tga"},
      {"OneMoreCut", outer + "/" + inner + "q/abcdefghi.scene", outer + "/" + inner + "qabcdefgh.sce",
       outer + "/" + inner + "qabcdefgh.tga"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    ASSERT_EQ(c.Input.size(), 79u);
    ASSERT_EQ(c.Image.size(), 79u);
    TempDir dir;
    ASSERT_EQ(mkdir(dir.File(outer).c_str(), 0755), 0);
    ASSERT_EQ(mkdir(dir.File(outer + "/" + inner).c_str(), 0755), 0);
    dir.Write(c.Input, SmallScene);

    const RunResult result = RunLumivex(dir.Path(), {c.Argument, "-s"}, WithinLimit);

    EXPECT_EQ(result.Status, 0) << result.Output;
    EXPECT_EQ(result.Output.substr(0, Banner().size() + Parsed(c.Input).size()), Banner() + Parsed(c.Input));
    EXPECT_NE(result.Output.find("Finished Rendering " + c.Input + "\n"), std::string::npos) << result.Output;
    EXPECT_EQ(result.Errors, "");
    EXPECT_TRUE(dir.Read(c.Image) == SmallPicture) << Bytes(dir.Read(c.Image));
  }
}

}  // namespace
}  // namespace lumivex
