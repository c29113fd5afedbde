// Lumivex tests on Windows: the fault tests that need Linux, each named with
// the reason it cannot run here. Their Linux forms are in
// tests/fault_injection_test.cpp, tests/extreme_input_test.cpp,
// tests/render_faults_test.cpp, tests/host_changes_test.cpp and
// tests/slow_side_test.cpp.
#include <gtest/gtest.h>

namespace lumivex {
namespace {

TEST(LinuxOnlyTest, ResourceLimits) {
  GTEST_SKIP() << "Linux only: descriptor, address-space and file-size limits are set with ulimit and setrlimit";
}

TEST(LinuxOnlyTest, DevicesAndProc) {
  GTEST_SKIP() << "Linux only: /dev/full and /proc files stand in for a full disk and a failing read";
}

TEST(LinuxOnlyTest, PreloadedFaults) {
  GTEST_SKIP() << "Linux only: failures are injected with an LD_PRELOAD library";
}

TEST(LinuxOnlyTest, BreakByKill) {
  GTEST_SKIP() << "Linux only: the break key is sent as SIGINT with kill";
}

TEST(LinuxOnlyTest, PinnedAndPipedRuns) {
  GTEST_SKIP() << "Linux only: runs pinned to processors with sched_setaffinity, beside a busy one, their output a "
                  "pipe of one page";
}

TEST(LinuxOnlyTest, ForkedRuns) {
  GTEST_SKIP() << "Linux only: runs under fork with a memory limit of their own";
}

}  // namespace
}  // namespace lumivex
