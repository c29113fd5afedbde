// Lumivex long tests: the heap failing at the k-th allocation of a run, for
// every k of a small scene and of a 1 MB scene (scanned ahead, its index
// built on several threads; some 360 allocations, sampled should there
// ever be more than 500). Whatever allocation fails, the
// run ends with status 0 or with run-time error 203 as its last line, never
// with an abort or a word from the C++ run time on standard error, and the
// image file holds only bytes of the picture a run without the fault makes.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "test_support.h"

namespace lumivex {
namespace {

using testing::RunLumivex;
using testing::RunResult;
using testing::TempDir;

#ifdef LUMIVEX_HOST_FAULTS

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

std::string LastLine(const std::string& text) {
  const size_t end = text.empty() ? 0 : text.size() - 1;
  const size_t start = text.rfind('\n', end == 0 ? 0 : end - 1);
  return start == std::string::npos ? text : text.substr(start + 1);
}

struct SweepScene {
  const char* Name;
  std::string Text;
  std::vector<std::string> Arguments;
  size_t Samples;  ///< 0: every k
};

std::string SourceScene(const char* name) {
  std::ifstream in(std::string(LUMIVEX_SOURCE_DIR) + "/scenes/" + name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// About 1 MB of spheres under one light, rendered small.
std::string MegabyteOfSpheres() {
  std::string scene =
      "viewpoint {\n  from 0 0 -9 at 0 0 0 up 0 1 0 angle 40 aspect 1\n  resolution 48 48\n}\n"
      "light { 3 4 -6 1 1 1 }\nsurface { 0.8 0.2 0.2 0.1 0.1 0.1 0.3 0.3 0.3 10 }\n";
  scene += testing::EvenlySpreadSpheres(28000, 3, "0.03");
  return scene;
}

// The k to try among 1 to `count`: all of them, or `samples` of them, the
// first hundred (the start of the run) and the rest spread evenly.
std::vector<long> Choices(long count, size_t samples) {
  std::set<long> ks;
  if (samples == 0 || static_cast<long>(samples) >= count) {
    for (long k = 1; k <= count + 1; ++k) ks.insert(k);
  } else {
    for (long k = 1; k <= 100 && k <= count; ++k) ks.insert(k);
    for (size_t i = 0; i < samples; ++i) ks.insert(1 + static_cast<long>(i * static_cast<size_t>(count) / samples));
    ks.insert(count);
  }
  return {ks.begin(), ks.end()};
}

void PrintTo(const SweepScene& scene, std::ostream* os) { *os << scene.Name; }

class AllocationSweepTest : public ::testing::TestWithParam<SweepScene> {};

TEST_P(AllocationSweepTest, EveryFailedAllocationEndsIn203OrTheSamePicture) {
  const SweepScene& scene = GetParam();
  TempDir dir;
  dir.Write("sweep.scn", scene.Text);
  const std::string library = std::string(" LD_PRELOAD=") + LUMIVEX_HOST_FAULTS;
  const RunResult clean =
      RunLumivex(dir.Path(), scene.Arguments, "LUMIVEX_SHIM_HEAP_COUNT=" + dir.File("count") + library);
  ASSERT_EQ(clean.Status, 0) << clean.Output;
  const std::string picture = dir.Read("sweep.tga");
  long count = 0;
  ASSERT_EQ(std::sscanf(dir.Read("count").c_str(), "%ld", &count), 1);
  ASSERT_GT(count, 0);

  const auto start = std::chrono::steady_clock::now();
  size_t runs = 0;
  // The k-th alone; every one from the k-th on; a full heap from the k-th
  // on, where only what is freed can be had again.
  for (const char* mode :
       {"LUMIVEX_SHIM_HEAP_FAILS_AT", "LUMIVEX_SHIM_HEAP_FAILS_FROM", "LUMIVEX_SHIM_HEAP_FULL_FROM"}) {
    for (const long k : Choices(count, scene.Samples)) {
      const std::string setting = std::string(mode) + "=" + std::to_string(k);
      SCOPED_TRACE(setting + " of " + std::to_string(count));
      std::remove(dir.File("sweep.tga").c_str());
      const RunResult result = RunLumivex(dir.Path(), scene.Arguments, setting + library);
      ++runs;
      ASSERT_TRUE(result.Status == 0 || result.Status == 203) << result.Status << "\n" << result.Errors;
      ASSERT_EQ(result.Errors, "");
      const std::string image = dir.Read("sweep.tga");
      if (result.Status == 0) {
        ASSERT_TRUE(image == picture) << "a run that recovered gave another picture";
        continue;
      }
      const std::string last = LastLine(result.Output);
      ASSERT_EQ(last.rfind("Runtime error 203 at ", 0), 0u) << result.Output;
      ASSERT_TRUE(EndsWith(last, ".\n")) << last;
      ASSERT_TRUE(picture.compare(0, image.size(), image) == 0 && image.size() <= picture.size())
          << "the image holds " << image.size() << " bytes that are not the picture's";
    }
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("%s: %ld allocations, %zu runs in %.1f s\n", scene.Name, count, runs, seconds);
}

INSTANTIATE_TEST_SUITE_P(
    Scenes, AllocationSweepTest,
    ::testing::Values(SweepScene{"Demo", SourceScene("demo.scn"), {"sweep.scn", "-s", "-w24", "-h24"}, 0},
                      SweepScene{"MegabyteOfSpheres", MegabyteOfSpheres(), {"sweep.scn", "-s"}, 500}),
    [](const auto& param_info) { return std::string(param_info.param.Name); });

#endif  // LUMIVEX_HOST_FAULTS

}  // namespace
}  // namespace lumivex
