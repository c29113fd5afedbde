// Lumivex: threads that wait on each other while one side falls behind on
// purpose, through the real binary: the index build's helpers on a busy
// processor, and a consumer of lines held up by a slowly read pipe. A
// deadlock fails the test within seconds (a time limit on each run).
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/processors.h"
#include "tall_render.h"
#include "test_support.h"

namespace lumivex {
namespace {

using namespace std::chrono_literals;
using testing::TempDir;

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

/// A process that keeps one processor busy while it lives; it ends with
/// the test process, and after two minutes in any case.
class BusyProcessor {
 public:
  explicit BusyProcessor(const cpu_set_t& processor) : pid(fork()) {
    if (pid == 0) {
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      alarm(120);
      sched_setaffinity(0, sizeof processor, &processor);
      volatile unsigned long spin = 0;
      for (;;) spin = spin + 1;
    }
  }
  ~BusyProcessor() {
    if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
  }
  BusyProcessor(const BusyProcessor&) = delete;
  BusyProcessor& operator=(const BusyProcessor&) = delete;

 private:
  pid_t pid;
};

// 60,000 spheres: the grid is binned in parts on the caller and the two
// workers lent to the build, three threads on two processors, one of them
// kept busy by another process. A part whose thread the host puts aside
// ends long after the caller has stopped watching, and must wake it. The
// picture, the screens and the report are those of one processor, and each
// run ends in time.
TEST(SlowHelperTest, GridBinnedInPartsBesideABusyProcessor) {
  if (UsableProcessors() < 2) GTEST_SKIP() << "one processor: the grid is binned on one thread";
  TempDir dir;
  dir.Write("many.scn",
            "viewpoint {\n  from 0 0.5 -4 at 0 0 0 up 0 1 0 angle 40 aspect 1\n  resolution 8 64\n}\n"
            "light { 5 6 -6  0.6 0.6 0.5 }\nsurface { 0.8 0.2 0.2  0.06 0.02 0.02  0.4 0.4 0.4  20 }\n" +
                testing::EvenlySpreadSpheres(60000, 1, "0.006"));
  const PipedRun one = RunIntoPipe(dir.Path(), {"many.scn"}, FirstProcessors(1), false, 60s);
  ASSERT_EQ(one.Status, 0) << one.Output.substr(0, 400);
  const std::string image = dir.Read("many.tga");
  const cpu_set_t two = FirstProcessors(2);
  cpu_set_t second;
  CPU_ZERO(&second);
  for (size_t cpu = CPU_SETSIZE; cpu-- > 0;)
    if (CPU_ISSET(cpu, &two)) {
      CPU_SET(cpu, &second);
      break;
    }
  const BusyProcessor busy(second);
  for (int run = 0; run < 4; ++run) {
    SCOPED_TRACE("run " + std::to_string(run + 1));
    ASSERT_TRUE(std::filesystem::remove(dir.File("many.tga")));
    const PipedRun loaded = RunIntoPipe(dir.Path(), {"many.scn"}, two, false, 10s);
    ASSERT_NE(loaded.Status, -1) << "killed after 10 s: a deadlock";
    EXPECT_EQ(loaded.Status, 0);
    EXPECT_TRUE(loaded.Output == one.Output) << "the console text differs";
    EXPECT_TRUE(dir.Read("many.tga") == image) << "the picture differs";
  }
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
