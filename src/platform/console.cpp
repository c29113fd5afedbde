// Lumivex: console text output.
#include "platform/console.h"

#include <unistd.h>

#include <cerrno>
#include <new>

#include "platform/fatal_error.h"
#include "platform/signals.h"

namespace lumivex {

Console::Console(int fd) : fd(fd), terminal(isatty(fd) == 1) {}

Console::Console() = default;

Console::~Console() {
  try {
    Flush();
  } catch (const FatalError&) {
    // Text that could not be written at the very end has nowhere to go.
  }
}

void Console::Write(std::string_view text) {
  if (fd < 0) {
    captured.append(text);
    return;
  }
  try {
    pending.append(text);
  } catch (const std::bad_alloc&) {
    // With the heap gone (a memory report), the text goes out unbuffered.
    Flush();
    BreakDeferral defer;
    if (!failed && ::write(fd, text.data(), text.size()) < 0) failed = true;
  }
}

void Console::Line(std::string_view text) {
  Write(text);
  Write("\n");
}

void Console::Clear() {
  if (terminal) Write("\x1b[H\x1b[2J");
}

void Console::Flush() {
  if (fd < 0 || pending.empty()) return;
  if (failed) {
    pending.clear();
    return;
  }
  BreakDeferral defer;
  const char* data = pending.data();
  size_t left = pending.size();
  while (left > 0) {
    ssize_t n = ::write(fd, data, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // The console cannot take the report either: only the status tells.
      failed = true;
      pending.clear();
      RuntimeError(ExitDiskWrite, "Console.Write");
    }
    data += n;
    left -= static_cast<size_t>(n);
  }
  pending.clear();
}

}  // namespace lumivex
