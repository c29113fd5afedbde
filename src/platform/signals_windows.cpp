// Lumivex: the break key on Windows.
// Ctrl+C and Ctrl+Break reach the process on a thread of their own, which the
// console starts for the handler. A deferral is a hold on one lock; the
// handler ends the process only once it has the lock, so a write under way
// is completed first, as a blocked SIGINT does on POSIX hosts.
#include <windows.h>

#include "platform/fatal_error.h"
#include "platform/signals.h"

namespace lumivex {
namespace {

// A critical section may be entered again by the thread that holds it, so
// deferrals nest.
struct Lock {
  Lock() { InitializeCriticalSection(&Section); }
  CRITICAL_SECTION Section;
};

CRITICAL_SECTION& BreakLock() {
  static Lock lock;
  return lock.Section;
}

BOOL WINAPI OnBreak(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
  EnterCriticalSection(&BreakLock());
  // At once and without a word, as _exit does: no buffers are flushed.
  TerminateProcess(GetCurrentProcess(), ExitBreak);
  return TRUE;
}

}  // namespace

// A Ctrl+C the caller ignores (a process started in a group of its own, or
// after SetConsoleCtrlHandler(nullptr, TRUE)) stays ignored: Windows then
// calls no handler for it. Ctrl+Break cannot be ignored so.
void InstallBreakHandler() {
  BreakLock();
  SetConsoleCtrlHandler(OnBreak, TRUE);
}

// Windows has no file-size limit signal: a write past a quota simply fails.
void IgnoreFileSizeLimitSignal() {}

BreakDeferral::BreakDeferral() { EnterCriticalSection(&BreakLock()); }

BreakDeferral::~BreakDeferral() { LeaveCriticalSection(&BreakLock()); }

// The handler runs on its own thread and never on a worker: nothing to do.
void BlockBreakOnThisThread() {}

}  // namespace lumivex
