// Lumivex tests: tall pictures rendered in this process on several threads,
// for comparing byte for byte with one thread. Shared by the quick pipeline
// test and the long one.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>

#include "driver/program.h"
#include "platform/console.h"
#include "render/renderer.h"
#include "test_support.h"

namespace lumivex::testing {

/// A tall picture, mostly cheap lines of sky and a band of costly ones: a
/// lit plane seen at a slant (every line a different colour), spheres in
/// front of it, one of them a mirror. With the sky, workers run a window
/// ahead and wait for slots, where a slot handed back too early shows.
inline std::string TallScene(int width, int height) {
  std::string scene = "viewpoint {\n  from 0 3 -10 at 0 0 0 up 0 1 0 angle 40 aspect " +
                      std::to_string(static_cast<double>(width) / height) + "\n  resolution " + std::to_string(width) +
                      " " + std::to_string(height) +
                      "\n  background 0.1 0.2 0.3\n}\n"
                      "light { -5 8 -6  0.05 0.04 0.03 }\nlight { 6 4 -3  0.02 0.03 0.05 }\n"
                      "surface { 0.8 0.7 0.6  0.02 0.02 0.02  0.1 0.1 0.1  20 }\nplane { 0 1 0.2 1 }\n"
                      "surface { 0.2 0.3 0.9  0.01 0.01 0.03  0.7 0.7 0.7  60 }\n";
  for (int i = 0; i < 12; ++i)
    scene += "sphere { " + std::to_string(-3 + 0.55 * i) + " " + std::to_string(-0.3 + 0.15 * (i % 4)) + " " +
             std::to_string(0.5 * (i % 3)) + " 0.4 }\n";
  return scene;
}

struct TallRender {
  int Status = -1;
  std::string Console;
  std::string Image;
};

/// Renders the scene file in `dir` on `threads` threads, progress screens
/// on, from within the directory (a name starting with "/" is an option).
inline TallRender RenderTall(const TempDir& dir, const std::string& name, unsigned threads) {
  std::filesystem::remove(dir.File(name + ".tga"));
  const std::filesystem::path previous = std::filesystem::current_path();
  std::filesystem::current_path(dir.Path());
  Console console;
  RenderOptions options;
  options.Engine = Engine::Fast;
  options.Threads = threads;
  TallRender result;
  result.Status = RunProgram({name + ".scn"}, console, options);
  std::filesystem::current_path(previous);
  result.Console = console.Captured();
  result.Image = dir.Read(name + ".tga");
  return result;
}

/// Ends the test process when a render does not end in time: a pipeline
/// that deadlocks fails instead of hanging.
class Watchdog {
 public:
  explicit Watchdog(std::chrono::seconds limit)
      : thread([this, limit] {
          std::unique_lock guard(lock);
          if (!done.wait_for(guard, limit, [this] { return finished; })) {
            std::fprintf(stderr, "the render did not end within %lld s: a deadlock\n",
                         static_cast<long long>(limit.count()));
            std::abort();
          }
        }) {}
  ~Watchdog() {
    {
      std::lock_guard guard(lock);
      finished = true;
    }
    done.notify_all();
    thread.join();
  }
  Watchdog(const Watchdog&) = delete;
  Watchdog& operator=(const Watchdog&) = delete;

 private:
  std::mutex lock;
  std::condition_variable done;
  bool finished = false;
  std::thread thread;
};

/// Renders on one thread, then `repeats` times on each thread count, and
/// expects the same status, console text and image bytes every time; all
/// of it within `limit`.
inline void ExpectSameAsOneThread(int width, int height, std::initializer_list<unsigned> thread_counts, int repeats,
                                  std::chrono::seconds limit) {
  TempDir dir;
  dir.Write("tall.scn", TallScene(width, height));
  const Watchdog watchdog(limit);
  const TallRender one = RenderTall(dir, "tall", 1);
  ASSERT_EQ(one.Status, 0) << one.Console;
  ASSERT_EQ(one.Image.size(), 18 + 3u * static_cast<unsigned>(width) * static_cast<unsigned>(height));
  for (unsigned threads : thread_counts)
    for (int r = 0; r < repeats; ++r) {
      SCOPED_TRACE(std::to_string(threads) + " threads, run " + std::to_string(r + 1));
      const TallRender many = RenderTall(dir, "tall", threads);
      EXPECT_EQ(many.Status, one.Status);
      EXPECT_TRUE(many.Console == one.Console) << "the console text differs";
      ASSERT_TRUE(many.Image == one.Image) << "the picture differs";
    }
}

}  // namespace lumivex::testing
