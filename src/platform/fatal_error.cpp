// Lumivex: fatal conditions and run-time error reports.
#include "platform/fatal_error.h"

#include <cerrno>
#include <cstdio>
#include <new>

#include "platform/memory_policy.h"

namespace lumivex {

void FailWithLine(const std::string& line) { throw FatalError(ExitUsage, line + "\n"); }

std::string RuntimeErrorText(int number, const char* operation) {
  // Pads to at least three digits, so 5 prints as "005" and 203 stays "203".
  char digits[8];
  std::snprintf(digits, sizeof digits, "%03d", number);
  return std::string("Runtime error ") + digits + " at " + operation + ".\n";
}

// Builds the line in the caller's buffer without using the heap; a line longer than `size` is cut,
// and the returned pointer lives only as long as that buffer.
const char* RuntimeErrorText(char* buffer, size_t size, int number, const char* operation) {
  std::snprintf(buffer, size, "Runtime error %03d at %s.\n", number, operation);
  return buffer;
}

void RuntimeError(int number, const char* operation) { throw FatalError(number, RuntimeErrorText(number, operation)); }

void OutOfMemory(const char* operation) {
  DropMemoryReserve();
  try {
    // The FatalError thrown here passes the handler below, which catches only a failed allocation
    // while the text is built.
    RuntimeError(ExitOutOfMemory, operation);
  } catch (const std::bad_alloc&) {
    // Not even the reserve was enough for the line.
    FatalError heapless(ExitOutOfMemory, {});
    heapless.Operation = operation;
    throw heapless;
  }
}

int CreateErrorNumber(int host_errno) {
  switch (host_errno) {
    case ENOENT:
    case ENOTDIR:
      return ExitPathNotFound;
    case EMFILE:
    case ENFILE:
      return ExitTooManyOpenFiles;
    // Everything else lands here, EISDIR for instance, and so would 0: call this only after a
    // failure.
    default:
      return ExitAccessDenied;
  }
}

}  // namespace lumivex
