// Lumivex render front end: files that must not outlive the run unless
// they are finished, and the break key that removes them.
#pragma once

#include <string>

namespace lumivex::cli {

/// Makes the break key (and a termination request or a hang-up) remove
/// every temporary file still held and end the process at once with status 130.
void InstallInterruptHandler();

/// A file created afresh (it must not exist yet) and removed when this
/// goes, or by the break key, unless it was renamed to its final name.
class TemporaryFile {
 public:
  /// Creates the file, empty; throws std::system_error when it cannot.
  explicit TemporaryFile(std::string name);
  ~TemporaryFile();
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  const std::string& Path() const { return path; }
  /// Renames the file over `target` (replacing it); throws std::system_error.
  void RenameTo(const std::string& target);

 private:
  std::string path;
  int slot = -1;
  bool held = true;
};

/// A free name in `folder` for a temporary file that stands for `stem`,
/// hidden, and marked with the process and a count.
std::string TemporaryName(const std::string& folder, const std::string& stem, const std::string& extension);

}  // namespace lumivex::cli
