// Lumivex: console output in WebAssembly. Under Node.js the descriptors are
// the process's own (written through its file system); the terminal test is
// Node's, since the tool chain's library takes every console for a terminal.
// In a browser's worker there is no terminal.
#include <emscripten.h>
#include <unistd.h>

#include <cerrno>

#include "platform/host_output.h"

namespace {

EM_JS(int, NodeDescriptorIsTerminal, (int fd), {
  if (typeof process == = 'undefined' || !process.versions || !process.versions.node) return 0;
  return require('tty').isatty(fd) ? 1 : 0;
});

}  // namespace

namespace lumivex {

bool ShowsTerminalCodes(int fd) { return NodeDescriptorIsTerminal(fd) == 1; }

bool WriteAll(int fd, const char* data, size_t bytes) {
  while (bytes > 0) {
    const ssize_t n = ::write(fd, data, bytes);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    bytes -= static_cast<size_t>(n);
  }
  return true;
}

}  // namespace lumivex
