// Lumivex tests on Windows: the fault tests that need Linux, each named with
// the reason it cannot run here. Their Linux forms are in
// tests/fault_injection_test.cpp, tests/extreme_input_test.cpp,
// tests/render/render_faults_test.cpp, tests/host_changes_test.cpp and
// tests/slow_side_test.cpp.
#include <gtest/gtest.h>

#include "shared_cases.h"

namespace lumivex {
namespace {

struct LinuxOnlyCase {
  const char* Name;
  const char* Reason;
};

class LinuxOnlyTest : public ::testing::TestWithParam<LinuxOnlyCase> {};

TEST_P(LinuxOnlyTest, Skipped) { GTEST_SKIP() << "Linux only: " << GetParam().Reason; }

INSTANTIATE_TEST_SUITE_P(
    Faults, LinuxOnlyTest,
    ::testing::Values(LinuxOnlyCase{"ResourceLimits",
                                    "descriptor, address-space and file-size limits are set with ulimit and setrlimit"},
                      LinuxOnlyCase{"DevicesAndProc",
                                    "/dev/full and /proc files stand in for a full disk and a failing read"},
                      LinuxOnlyCase{"PreloadedFaults", "failures are injected with an LD_PRELOAD library"},
                      LinuxOnlyCase{"BreakByKill", "the break key is sent as SIGINT with kill"},
                      LinuxOnlyCase{"PinnedAndPipedRuns",
                                    "runs pinned to processors with sched_setaffinity, beside a busy one, "
                                    "their output a pipe of one page"},
                      LinuxOnlyCase{"ForkedRuns", "runs under fork with a memory limit of their own"}),
    testing::CaseName);

}  // namespace
}  // namespace lumivex
