// Lumivex: console output on Windows: the bytes go to the handle as they are
// (no CR is put before a LF).
#include <io.h>
#include <windows.h>

#include "platform/host_output.h"
#include "platform/windows_host.h"

namespace lumivex {

HANDLE HandleOf(int fd) { return fd < 0 ? INVALID_HANDLE_VALUE : reinterpret_cast<HANDLE>(_get_osfhandle(fd)); }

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
