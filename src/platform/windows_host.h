// Lumivex: what the Windows versions of the console and the files share.
#pragma once

#include <windows.h>

namespace lumivex {

/// The Windows handle behind a C run-time descriptor (INVALID_HANDLE_VALUE for none).
HANDLE HandleOf(int fd);

}  // namespace lumivex
