// Lumivex tests: temporary directories, running the real binary, file bytes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/fatal_error.h"

#ifdef _WIN32
// The few POSIX calls the tests make, from the Windows C run time; the status
// std::system gives on Windows is the exit status itself.
#include <fcntl.h>
#include <io.h>
inline int pipe(int fds[2]) { return _pipe(fds, 1 << 16, _O_BINARY); }
#define WIFEXITED(status) true
#define WEXITSTATUS(status) (status)
#endif

namespace lumivex::testing {

/// True in the build with AddressSanitizer and UndefinedBehaviorSanitizer,
/// which is many times slower and needs resources of its own.
#ifdef LUMIVEX_SANITIZED
inline constexpr bool Sanitized = true;
#else
inline constexpr bool Sanitized = false;
#endif

/// The fatal condition an action ends with, or none.
template <class Action>
std::optional<FatalError> FatalFrom(Action action) {
  try {
    action();
  } catch (const FatalError& error) {
    return error;
  }
  return std::nullopt;
}

/// A fresh directory under the system's temporary directory, removed with everything in it.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& Path() const { return path; }
  /// Path of a file inside the directory.
  std::string File(const std::string& name) const { return path + "/" + name; }
  /// Writes a file inside the directory (bytes as given).
  void Write(const std::string& name, const std::string& bytes) const;
  /// The bytes of a file inside the directory ("" if missing).
  std::string Read(const std::string& name) const;
  bool Exists(const std::string& name) const;

 private:
  std::string path;
};

/// What one run of the binary gave.
struct RunResult {
  int Status = -1;     ///< the exit status (128 + signal if killed)
  std::string Output;  ///< everything written to standard output
  std::string Errors;  ///< everything written to standard error (always expected empty)
};

/// Runs the lumivex binary with the arguments, in the directory, with no
/// standard input. `shell_prefix` is put before the command in /bin/sh
/// (for example "ulimit -n 4;"), empty for none. On Windows the binary is
/// started directly and a shell prefix is not supported (status -1).
RunResult RunLumivex(const std::string& directory, const std::vector<std::string>& arguments,
                     const std::string& shell_prefix = "");

/// A long render of one colour, for breaking off: 256 by 65535 pixels and
/// fifty quadrics that no ray can hit.
std::string LongPlainScene();

/// `count` sphere statements of radius `radius`, spread evenly through the
/// cube of half-width `half` by a fixed stride along each axis.
std::string EvenlySpreadSpheres(int count, int half, const std::string& radius);

/// The five banner lines.
std::string Banner();

/// The 18-byte TGA header for a size.
std::string TgaHeader(std::uint16_t width, std::uint16_t height);

/// The bytes as a readable list of numbers, for failure messages.
std::string Bytes(const std::string& bytes);

/// Makes a directory the working directory while it lives, so that a
/// scene's name is a plain relative one.
class InDirectory {
 public:
  explicit InDirectory(const std::string& path) : previous(std::filesystem::current_path()) {
    std::filesystem::current_path(path);
  }
  ~InDirectory() { std::filesystem::current_path(previous); }
  InDirectory(const InDirectory&) = delete;
  InDirectory& operator=(const InDirectory&) = delete;

 private:
  std::filesystem::path previous;
};

}  // namespace lumivex::testing
