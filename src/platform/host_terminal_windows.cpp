// Lumivex: whether a descriptor is a terminal, on Windows: the clear-screen
// codes go only to a console that has been able to take on virtual-terminal
// processing.
#include <windows.h>

#include "platform/host_output.h"
#include "platform/windows_host.h"

namespace lumivex {

bool ShowsTerminalCodes(int fd) {
  const HANDLE handle = HandleOf(fd);
  DWORD mode = 0;
  if (GetConsoleMode(handle, &mode) == 0) return false;  // a file or a pipe
  if ((mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0) return true;
  return SetConsoleMode(handle, mode | ENABLE_PROCESSED_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
}

}  // namespace lumivex
