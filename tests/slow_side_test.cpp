// Lumivex: threads that wait on each other while one side falls behind on
// purpose: a helper's part of a step that outlasts the caller's short watch,
// and a consumer of lines held up by a slowly read pipe. A deadlock fails
// the test within seconds (a watchdog, a time limit on the run).
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/processors.h"
#include "platform/step_team.h"
#include "tall_render.h"
#include "test_support.h"

namespace lumivex {
namespace {

using namespace std::chrono_literals;
using testing::TempDir;
using testing::Watchdog;

// The part that runs on the caller waits until the other is under way on a
// helper, which then takes 20 ms, far past the caller's watch: the caller
// sleeps, and the helper's last part must wake it. Repeated, so that a
// helper meets the step both sleeping and still watching from the last.
TEST(SlowHelperTest, APartThatOutlastsTheCallersWatchWakesIt) {
  for (unsigned helpers : {1u, 3u}) {
    SCOPED_TRACE(std::to_string(helpers) + " helpers");
    const Watchdog watchdog(10s);
    StepTeam team(helpers);
    const std::thread::id caller = std::this_thread::get_id();
    for (int step = 0; step < 6; ++step) {
      std::atomic<bool> helperStarted{false};
      std::atomic<int> ended{0};
      team.Run(2, [&](unsigned) {
        if (std::this_thread::get_id() == caller) {
          const auto until = std::chrono::steady_clock::now() + 2s;
          while (!helperStarted.load() && std::chrono::steady_clock::now() < until) std::this_thread::yield();
        } else {
          helperStarted.store(true);
          std::this_thread::sleep_for(20ms);
        }
        ended.fetch_add(1);
      });
      EXPECT_TRUE(helperStarted.load()) << "step " << step << ": no helper took a part";
      EXPECT_EQ(ended.load(), 2) << "step " << step;
    }
  }
}

/// The first `count` processors this process may use, or fewer.
cpu_set_t FirstProcessors(int count) {
  cpu_set_t allowed, chosen;
  CPU_ZERO(&allowed);
  CPU_ZERO(&chosen);
  sched_getaffinity(0, sizeof allowed, &allowed);
  for (size_t cpu = 0; cpu < CPU_SETSIZE && CPU_COUNT(&chosen) < count; ++cpu)
    if (CPU_ISSET(cpu, &allowed)) CPU_SET(cpu, &chosen);
  return chosen;
}

struct PipedRun {
  int Status = -1;  ///< 128 + signal if killed; -1: killed at the time limit
  std::string Output;
};

/// Runs the binary on the processors given, its standard output a pipe of
/// one page that is read `slowly` (a few hundred bytes at a time, with a
/// pause after each) or at once; killed when it has not ended in `limit`.
PipedRun RunIntoPipe(const std::string& directory, const std::vector<std::string>& arguments,
                     const cpu_set_t& processors, bool slowly, std::chrono::seconds limit) {
  std::vector<std::string> words = {LUMIVEX_BINARY};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  int ends[2];
  PipedRun run;
  if (pipe(ends) != 0) return run;
  fcntl(ends[0], F_SETPIPE_SZ, 4096);
  const pid_t pid = fork();
  if (pid == 0) {
    const int null = open("/dev/null", O_RDWR);
    if (chdir(directory.c_str()) != 0 || null < 0 || sched_setaffinity(0, sizeof processors, &processors) != 0 ||
        dup2(null, 0) < 0 || dup2(ends[1], 1) < 0 || dup2(null, 2) < 0)
      _exit(120);
    close(ends[0]);
    execv(argv[0], argv.data());
    _exit(127);
  }
  close(ends[1]);
  const auto deadline = std::chrono::steady_clock::now() + limit;
  bool timedOut = false;
  for (;;) {
    if (std::chrono::steady_clock::now() >= deadline) {
      timedOut = true;
      kill(pid, SIGKILL);
      break;
    }
    pollfd ready{ends[0], POLLIN, 0};
    if (poll(&ready, 1, 100) <= 0) continue;
    char buffer[4096];
    const ssize_t n = read(ends[0], buffer, slowly ? 300 : sizeof buffer);
    if (n <= 0) break;
    run.Output.append(buffer, static_cast<size_t>(n));
    if (slowly) std::this_thread::sleep_for(200us);
  }
  close(ends[0]);
  int raw = 0;
  waitpid(pid, &raw, 0);
  if (timedOut) run.Status = -1;
  else if (WIFEXITED(raw)) run.Status = WEXITSTATUS(raw);
  else if (WIFSIGNALED(raw)) run.Status = 128 + WTERMSIG(raw);
  return run;
}

// Progress screens on, to a pipe read slowly: the consumer of lines falls
// behind, and the workers fill the window and wait for it. Lines of 100
// pixels make a batch of 3 lines, which does not divide the window of two
// workers (32 lines). Every screen, the report and the picture are those of
// one processor, and the run ends in time.
TEST(SlowConsumerTest, ProgressScreensToASlowPipeSameAsOneProcessor) {
  if (UsableProcessors() < 2) GTEST_SKIP() << "one processor: no workers";
  TempDir dir;
  dir.Write("slow.scn", testing::TallScene(100, 300));
  const PipedRun one = RunIntoPipe(dir.Path(), {"slow.scn"}, FirstProcessors(1), false, 60s);
  ASSERT_EQ(one.Status, 0) << one.Output.substr(0, 400);
  const std::string image = dir.Read("slow.tga");
  ASSERT_EQ(image.size(), 18u + 3 * 100 * 300);
  ASSERT_TRUE(std::filesystem::remove(dir.File("slow.tga")));

  const PipedRun two = RunIntoPipe(dir.Path(), {"slow.scn"}, FirstProcessors(2), true, 20s);

  EXPECT_NE(two.Status, -1) << "killed after 20 s: a deadlock, " << two.Output.size() << " bytes of output read";
  EXPECT_EQ(two.Status, 0);
  EXPECT_TRUE(two.Output == one.Output) << "the console text differs";
  EXPECT_TRUE(dir.Read("slow.tga") == image) << "the picture differs";
}

}  // namespace
}  // namespace lumivex
