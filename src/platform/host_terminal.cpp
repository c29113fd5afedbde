// Lumivex: whether a descriptor is a terminal, on POSIX hosts.
#include <unistd.h>

#include "platform/host_output.h"

namespace lumivex {

bool ShowsTerminalCodes(int fd) { return isatty(fd) == 1; }

}  // namespace lumivex
