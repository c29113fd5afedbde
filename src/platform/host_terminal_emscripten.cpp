// Lumivex: whether a descriptor is a terminal, in WebAssembly. Under Node.js
// the test is Node's, since the tool chain's library takes every console for
// a terminal (the bytes go through host_output.cpp's writes, to the process's
// own descriptors). In a browser's worker there is no terminal.
#include <emscripten.h>

#include "platform/host_output.h"

namespace {

// The body is JavaScript, which clang-format would take for C++.
// clang-format off
EM_JS(int, NodeDescriptorIsTerminal, (int fd), {
  if (typeof process === 'undefined' || !process.versions || !process.versions.node) return 0;
  return require('tty').isatty(fd) ? 1 : 0;
});
// clang-format on

}  // namespace

namespace lumivex {

bool ShowsTerminalCodes(int fd) { return NodeDescriptorIsTerminal(fd) == 1; }

}  // namespace lumivex
