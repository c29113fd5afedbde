// Lumivex: a team runs every part of every step once, hands a part's
// exception back to the caller once the step is over, and wakes a caller
// that stopped watching for a slow part.
#include "platform/step_team.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <new>
#include <thread>
#include <vector>

#include "tall_render.h"

namespace lumivex {
namespace {

TEST(StepTeamTest, RunsEveryPartOfEveryStepOnce) {
  for (unsigned helpers : {0u, 1u, 3u, 8u}) {
    StepTeam team(helpers);
    EXPECT_EQ(team.Threads(), helpers + 1);
    // Steps of no part, of one, of fewer parts than threads and of many more.
    for (unsigned parts : {0u, 1u, 2u, 7u, 64u, 1u, 300u}) {
      for (int step = 0; step < 50; ++step) {
        std::vector<std::atomic<int>> runs(parts);
        team.Run(parts, [&](unsigned k) { runs[k].fetch_add(1, std::memory_order_relaxed); });
        for (unsigned k = 0; k < parts; ++k)
          ASSERT_EQ(runs[k].load(), 1) << helpers << " helpers, part " << k << " of " << parts << ", step " << step;
      }
    }
  }
}

// Whichever thread runs the failing part, the caller gets its exception,
// only after every other part has ended; the team goes on to the next step.
TEST(StepTeamTest, APartsExceptionIsRethrownOnceTheStepIsOver) {
  StepTeam team(4);
  for (unsigned failing = 0; failing < 40; failing += 3) {
    std::atomic<unsigned> ended{0};
    bool caught = false;
    try {
      team.Run(40, [&](unsigned k) {
        if (k == failing) throw std::bad_alloc();
        ended.fetch_add(1);
      });
    } catch (const std::bad_alloc&) {
      caught = true;
      EXPECT_EQ(ended.load(), 39u) << "part " << failing;
    }
    EXPECT_TRUE(caught) << "part " << failing;
    std::atomic<unsigned> after{0};
    team.Run(8, [&](unsigned) { after.fetch_add(1); });
    EXPECT_EQ(after.load(), 8u);
  }
}

// Threads lent to a team run its parts until it lets them go: four parts
// that each wait for all four to be under way end only when the three lent
// threads and the caller run one each. A thread lent after the release
// returns at once, and later steps run on the caller.
TEST(StepTeamTest, LentThreadsHelpUntilReleased) {
  StepTeam team(0);
  team.ExpectLenders(3);
  EXPECT_EQ(team.Threads(), 4u);
  std::atomic<int> released{0};
  std::vector<std::thread> lenders;
  for (int i = 0; i < 3; ++i)
    lenders.emplace_back([&] {
      team.Lend();
      released.fetch_add(1);
    });
  std::atomic<unsigned> underWay{0};
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  team.Run(4, [&](unsigned) {
    underWay.fetch_add(1);
    while (underWay.load() < 4 && std::chrono::steady_clock::now() < until) std::this_thread::yield();
  });
  EXPECT_LT(std::chrono::steady_clock::now(), until) << "a lent thread never took its part";
  EXPECT_EQ(underWay.load(), 4u);
  EXPECT_EQ(released.load(), 0);
  team.Release();
  for (std::thread& t : lenders) t.join();
  EXPECT_EQ(released.load(), 3);
  std::thread late([&] { team.Lend(); });
  late.join();
  std::atomic<unsigned> after{0};
  team.Run(5, [&](unsigned) { after.fetch_add(1); });
  EXPECT_EQ(after.load(), 5u);
}

// The part that runs on the caller waits until the other is under way on a
// helper, which then takes 20 ms, far past the caller's watch: the caller
// sleeps, and the helper's last part must wake it. Repeated, so that a
// helper meets the step both sleeping and still watching from the last.
TEST(StepTeamTest, APartThatOutlastsTheCallersWatchWakesTheCaller) {
  for (unsigned helpers : {1u, 3u}) {
    SCOPED_TRACE(std::to_string(helpers) + " helpers");
    const testing::Watchdog watchdog(std::chrono::seconds(10));
    StepTeam team(helpers);
    const std::thread::id caller = std::this_thread::get_id();
    for (int step = 0; step < 6; ++step) {
      std::atomic<bool> helperStarted{false};
      std::atomic<int> ended{0};
      team.Run(2, [&](unsigned) {
        if (std::this_thread::get_id() == caller) {
          const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
          while (!helperStarted.load() && std::chrono::steady_clock::now() < until) std::this_thread::yield();
        } else {
          helperStarted.store(true);
          std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ended.fetch_add(1);
      });
      EXPECT_TRUE(helperStarted.load()) << "step " << step << ": no helper took a part";
      EXPECT_EQ(ended.load(), 2) << "step " << step;
    }
  }
}

}  // namespace
}  // namespace lumivex
