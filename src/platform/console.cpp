// Lumivex: console text output.
#include "platform/console.h"

#include <new>

#include "platform/fatal_error.h"
#include "platform/host_output.h"
#include "platform/signals.h"

namespace lumivex {

Console::Console(int descriptor) : fd(descriptor), terminal(ShowsTerminalCodes(descriptor)) {}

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
    if (!failed && !WriteAll(fd, text.data(), text.size())) failed = true;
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
  if (!WriteAll(fd, pending.data(), pending.size())) {
    // The console cannot take the report either: only the status tells.
    failed = true;
    pending.clear();
    RuntimeError(ExitDiskWrite, "Console.Write");
  }
  pending.clear();
}

}  // namespace lumivex
