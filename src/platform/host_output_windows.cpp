// Lumivex: console output on Windows.
// The bytes go to the handle as they are (no CR is put before a LF), and the
// clear-screen codes only to a console that has been able to take on
// virtual-terminal processing.
#include <io.h>
#include <windows.h>

#include "platform/host_output.h"
#include "platform/windows_host.h"

namespace lumivex {

HANDLE HandleOf(int fd) { return fd < 0 ? INVALID_HANDLE_VALUE : reinterpret_cast<HANDLE>(_get_osfhandle(fd)); }

bool ShowsTerminalCodes(int fd) {
  const HANDLE handle = HandleOf(fd);
  DWORD mode = 0;
  if (GetConsoleMode(handle, &mode) == 0) return false;  // a file or a pipe
  if ((mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0) return true;
  return SetConsoleMode(handle, mode | ENABLE_PROCESSED_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
}

bool WriteAll(int fd, const char* data, size_t bytes) {
  const HANDLE handle = HandleOf(fd);
  if (handle == INVALID_HANDLE_VALUE) return false;
  while (bytes > 0) {
    const DWORD chunk = bytes > 0x40000000 ? 0x40000000 : static_cast<DWORD>(bytes);
    DWORD written = 0;
    if (WriteFile(handle, data, chunk, &written, nullptr) == 0 || written == 0) return false;
    data += written;
    bytes -= written;
  }
  return true;
}

}  // namespace lumivex
