// Lumivex: the one way out for every fatal condition.
// A fatal condition throws FatalError; main prints its text and exits with its
// status, so tests and fuzzers can catch what would end the process.
#pragma once

#include <exception>
#include <string>

namespace lumivex {

/// Exit statuses of the program.
enum ExitStatus : int {
  ExitSuccess = 0,
  ExitUsage = 1,  // usage, option, scanner, parser and scene errors
  ExitPathNotFound = 3,
  ExitTooManyOpenFiles = 4,
  ExitAccessDenied = 5,
  ExitDiskRead = 100,
  ExitDiskWrite = 101,
  ExitFileNotOpen = 103,
  ExitOutOfMemory = 203,
  ExitBreak = 255,
};

/// A condition that ends the run: the text to print (one line, or several
/// for the usage text; empty for none) and the exit status.
class FatalError : public std::exception {
 public:
  FatalError(int status, std::string text) : Status(status), Text(std::move(text)) {}
  const char* what() const noexcept override { return Text.c_str(); }

  int Status;
  std::string Text;  ///< printed as it stands; every line ends with '\n'
};

/// Ends the run with one line of text and status 1.
[[noreturn]] void FailWithLine(const std::string& line);

/// Ends the run with "Runtime error NNN at <operation>." and status NNN.
[[noreturn]] void RuntimeError(int number, const char* operation);

/// The run-time error line for an error number and an operation name.
std::string RuntimeErrorText(int number, const char* operation);

/// Error number for a failure to create a file, from the host's errno.
int CreateErrorNumber(int host_errno);

/// Ends the run with run-time error 203 at `operation`. The report itself
/// needs memory, so a reserve kept for the purpose (platform/memory_policy.h)
/// is given back first.
[[noreturn]] void OutOfMemory(const char* operation);

/// Runs `make` and turns an exhausted heap into run-time error 203 at `operation`.
template <class Make>
auto AllocateOrFail(const char* operation, Make make) -> decltype(make()) {
  try {
    return make();
  } catch (const std::bad_alloc&) {
    OutOfMemory(operation);
  }
}

}  // namespace lumivex
