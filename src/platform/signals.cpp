// Lumivex: the break key.
#include "platform/signals.h"

#include <pthread.h>
#include <unistd.h>

#include "platform/fatal_error.h"

namespace lumivex {
namespace {

extern "C" void OnBreak(int /*signal*/) { _exit(ExitBreak); }

sigset_t BreakSet() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  return set;
}

}  // namespace

void InstallBreakHandler() {
  // A break key the caller ignores (trap '' INT, a background job) stays
  // ignored, as it does for every other Unix tool.
  struct sigaction inherited {};
  if (sigaction(SIGINT, nullptr, &inherited) == 0 && inherited.sa_handler == SIG_IGN) return;
  struct sigaction action {};
  action.sa_handler = OnBreak;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
}

void IgnoreFileSizeLimitSignal() {
  // Past the file-size limit the write fails and is reported like a full
  // disk, instead of the process being killed without a word.
  signal(SIGXFSZ, SIG_IGN);
}

BreakDeferral::BreakDeferral() {
  sigset_t set = BreakSet();
  pthread_sigmask(SIG_BLOCK, &set, &saved);
}

BreakDeferral::~BreakDeferral() { pthread_sigmask(SIG_SETMASK, &saved, nullptr); }

BreakAllowance::BreakAllowance() {
  sigset_t set = BreakSet();
  pthread_sigmask(SIG_UNBLOCK, &set, &saved);
}

BreakAllowance::~BreakAllowance() { pthread_sigmask(SIG_SETMASK, &saved, nullptr); }

void BlockBreakOnThisThread() {
  sigset_t set = BreakSet();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

}  // namespace lumivex
