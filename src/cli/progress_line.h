// Lumivex render front end: the one progress line on a terminal.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace lumivex::cli {

/// The progress line's text for `done` of `total` lines after `seconds`,
/// at most `columns` - 1 characters (the last column is left free, so that
/// no terminal wraps the line): a bar, the percentage, lines per second,
/// the time taken and the time left.
std::string ProgressText(int columns, std::uint32_t done, std::uint32_t total, double seconds);

/// A time as m:ss, or h:mm:ss from an hour on.
std::string Clock(double seconds);

/// The columns of the terminal on a descriptor (80 when it does not say).
int TerminalColumns(int fd);

/// Draws the progress line on standard error, in place, a few times a
/// second at most; nothing at all when it is off.
class ProgressLine {
 public:
  ProgressLine(bool show, std::uint32_t total_lines);
  ~ProgressLine();
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  /// One more line is done.
  void LineDone();
  /// Clears the line (before a message or at the end).
  void Clear();

 private:
  void Draw();

  bool on;
  bool drawn = false;
  std::uint32_t total;
  std::uint32_t done = 0;
  std::chrono::steady_clock::time_point start;
  std::chrono::steady_clock::time_point lastDraw;
};

}  // namespace lumivex::cli
