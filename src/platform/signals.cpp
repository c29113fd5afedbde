// Lumivex: the break key.
#include "platform/signals.h"

#include <pthread.h>
#include <unistd.h>

#include <atomic>

#include "platform/fatal_error.h"

namespace lumivex {
namespace {

// The holds under way, and whether a break came during one. Lock-free
// atomics are safe to touch from the handler.
std::atomic<int> holds{0};
std::atomic<bool> heldBreak{false};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free);

extern "C" void OnBreak(int /*signal*/) {
  // A break after the last hold has ended sees no hold and ends at once;
  // one before that is seen by the hold's end.
  if (holds.load() > 0) {
    heldBreak.store(true);
    return;
  }
  _exit(ExitBreak);
}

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

BreakHold::BreakHold() { holds.fetch_add(1); }

BreakHold::~BreakHold() {
  if (holds.fetch_sub(1) == 1 && heldBreak.load()) _exit(ExitBreak);
}

void BlockBreakOnThisThread() {
  sigset_t set = BreakSet();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

}  // namespace lumivex
