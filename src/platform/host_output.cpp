// Lumivex: console output on POSIX hosts (WebAssembly's too); whether a
// descriptor is a terminal is the host's own (host_terminal*.cpp).
#include "platform/host_output.h"

#include <unistd.h>

#include <cerrno>

namespace lumivex {

bool WriteAll(int fd, const char* data, size_t bytes) {
  while (bytes > 0) {
    const ssize_t n = ::write(fd, data, bytes);
    // Nothing was taken, so the same range is tried again.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    bytes -= static_cast<size_t>(n);
  }
  return true;
}

}  // namespace lumivex
