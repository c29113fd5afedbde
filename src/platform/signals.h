// Lumivex: the break key.
#pragma once

#ifndef _WIN32
#include <signal.h>  // NOLINT(modernize-deprecated-headers): the POSIX sigset_t
#endif

namespace lumivex {

/// Makes the break key (SIGINT; on Windows Ctrl+C and Ctrl+Break) end the
/// process at once with status 255, unless the caller started the program
/// with it ignored.
void InstallBreakHandler();

/// Turns a write past the file-size limit (SIGXFSZ) into a failed write.
void IgnoreFileSizeLimitSignal();

/// Holds the break key back while it lives, so that a file or console write
/// under way is completed before the process ends.
class BreakDeferral {
 public:
  BreakDeferral();
  ~BreakDeferral();
  BreakDeferral(const BreakDeferral&) = delete;
  BreakDeferral& operator=(const BreakDeferral&) = delete;

 private:
#ifndef _WIN32
  sigset_t saved;
#endif
};

#ifndef _WIN32
/// Lets the break key through while it lives, even inside a BreakDeferral:
/// for a wait that may never end, which must not hold the break back.
class BreakAllowance {
 public:
  BreakAllowance();
  ~BreakAllowance();
  BreakAllowance(const BreakAllowance&) = delete;
  BreakAllowance& operator=(const BreakAllowance&) = delete;

 private:
  sigset_t saved;
};
#endif

#ifndef _WIN32
/// Holds the break key back while it lives, as a BreakDeferral does, with
/// no system call: a break that comes meanwhile, on any thread, is kept and
/// taken when the last hold ends. For the writes of every picture line.
/// Holds nest; the break must not be let through (BreakAllowance) inside one.
class BreakHold {
 public:
  BreakHold();
  ~BreakHold();
  BreakHold(const BreakHold&) = delete;
  BreakHold& operator=(const BreakHold&) = delete;
};
#endif

/// Blocks the break key on the calling thread for good; worker threads call
/// it so that only the thread that writes the files ever takes the break.
void BlockBreakOnThisThread();

}  // namespace lumivex
