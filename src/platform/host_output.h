// Lumivex: the two things the console asks of the host.
#pragma once

#include <cstddef>

namespace lumivex {

/// True when the descriptor is a terminal that shows the clear-screen codes.
bool ShowsTerminalCodes(int fd);

/// Writes every byte to the descriptor, writing again after a short write
/// or an interruption; false on a failure or a write that takes nothing.
bool WriteAll(int fd, const char* data, size_t bytes);

}  // namespace lumivex
