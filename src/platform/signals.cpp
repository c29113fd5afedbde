// Lumivex: the break key.
#include "platform/signals.h"

#include <pthread.h>
#include <unistd.h>

#include "platform/fatal_error.h"

namespace lumivex {
namespace {

extern "C" void OnBreak(int) { _exit(ExitBreak); }

sigset_t BreakSet() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  return set;
}

}  // namespace

void InstallBreakHandler() {
  struct sigaction action {};
  action.sa_handler = OnBreak;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
}

BreakDeferral::BreakDeferral() {
  sigset_t set = BreakSet();
  pthread_sigmask(SIG_BLOCK, &set, &saved);
}

BreakDeferral::~BreakDeferral() { pthread_sigmask(SIG_SETMASK, &saved, nullptr); }

void BlockBreakOnThisThread() {
  sigset_t set = BreakSet();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

}  // namespace lumivex
