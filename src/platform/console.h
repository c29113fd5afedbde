// Lumivex: console text output.
// All console text goes to standard output. Text is gathered and handed to
// the host at the end of each screen or line, so a break between two writes
// never leaves half a line behind.
#pragma once

#include <string>
#include <string_view>

namespace lumivex {

class Console {
 public:
  /// A console on a file descriptor; the screen is cleared with ANSI codes
  /// only when that descriptor is a terminal.
  explicit Console(int descriptor);
  /// A console that collects everything in memory (for tests).
  Console();
  ~Console();
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  void Write(std::string_view text);
  /// Writes the text and a line break.
  void Line(std::string_view text = {});
  /// Clears the screen and puts the cursor at the top-left corner.
  void Clear();
  /// Hands what was gathered to the host. A console that fails to take it
  /// ends the run with run-time error 101; later text is dropped.
  void Flush();

  /// Everything written so far, for a console made without a descriptor.
  const std::string& Captured() const { return captured; }

 private:
  int fd = -1;
  bool terminal = false;
  bool failed = false;
  std::string pending;
  std::string captured;
};

}  // namespace lumivex
