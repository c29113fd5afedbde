// Lumivex render front end: the progress line.
#include "cli/progress_line.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "platform/host_output.h"

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <sys/ioctl.h>
#include <unistd.h>
#endif

namespace lumivex::cli {
namespace {

// Formats a progress line and keeps it up to date on standard error. LineDone counts finished
// lines and decides when a redraw is due, Draw fits the text to the terminal's present width and
// overwrites the old line, and Clear erases it, also on destruction. The drawn flag ties them
// together: it selects the timing rule for the next draw and tells Clear whether there is a line
// to erase.
constexpr auto RedrawInterval = std::chrono::milliseconds(200);  // five redraws a second at most
constexpr int NarrowestBar = 10;

}  // namespace

std::string Clock(double seconds) {
  // Rounds before splitting into fields, so 59.6 seconds reads 1:00 and not 0:60.
  const long long whole = std::llround(std::max(0.0, seconds));
  char text[32];
  if (whole >= 3600) std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", whole / 3600, whole / 60 % 60, whole % 60);
  else std::snprintf(text, sizeof text, "%lld:%02lld", whole / 60, whole % 60);
  return text;
}

std::string ProgressText(int columns, std::uint32_t done, std::uint32_t total, double seconds) {
  const double fraction = total == 0 ? 1.0 : static_cast<double>(done) / total;
  char head[16];
  // Rounding down keeps 100% for the very end: 999 of 1000 lines still shows 99%.
  std::snprintf(head, sizeof head, "%3d%%", static_cast<int>(std::floor(fraction * 100)));
  const double rate = seconds > 0 ? done / seconds : 0;
  char rateText[32];
  std::snprintf(rateText, sizeof rateText, "%.0f lines/s", rate);
  // Assumes the remaining lines take as long as the finished ones: 25 of 100 lines in 10 s leaves
  // 10 x 75 / 25 = 30 s.
  const std::string left = done > 0 && done < total ? Clock(seconds * (total - done) / done)
                           : done >= total          ? "0:00"
                                                    : "?";
  const std::string lines = std::to_string(done) + "/" + std::to_string(total);
  // The fields, most wanted first; those that leave the bar too narrow are dropped.
  const std::string tail[] = {" " + lines, " " + std::string(rateText), " " + Clock(seconds) + " elapsed",
                              " " + left + " left"};
  const int room = std::max(columns, 2) - 1;
  std::string after;
  for (const std::string& field : tail) {
    // The 3 stands for the space and two brackets around the bar. At 80 columns the example above
    // uses 47 of 79 characters with every field kept, so the bar gets 32, of which 8 are filled.
    const int used = static_cast<int>(std::string(head).size() + 3 + after.size() + field.size());
    if (room - used >= NarrowestBar) after += field;
  }
  const int bar = room - static_cast<int>(std::string(head).size() + 3 + after.size());
  std::string text = head;
  if (bar > 0) {
    const int filled = static_cast<int>(std::floor(fraction * bar));
    text += " [" + std::string(static_cast<size_t>(filled), '#') + std::string(static_cast<size_t>(bar - filled), '-') +
            "]";
  }
  text += after;
  return text.substr(0, static_cast<size_t>(room));
}

int TerminalColumns(int fd) {
#ifdef _WIN32
  CONSOLE_SCREEN_BUFFER_INFO info;
  HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
  if (GetConsoleScreenBufferInfo(handle, &info) != 0) return info.srWindow.Right - info.srWindow.Left + 1;
#else
  winsize size{};
  // A terminal may report zero columns when its size is unknown; COLUMNS is tried next.
  if (ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
#endif
  if (const char* columns = std::getenv("COLUMNS"); columns != nullptr && std::atoi(columns) > 0)
    return std::atoi(columns);
  return 80;
}

ProgressLine::ProgressLine(bool show, std::uint32_t total_lines)
    : on(show), total(total_lines), start(std::chrono::steady_clock::now()), lastDraw(start) {}

ProgressLine::~ProgressLine() { Clear(); }

void ProgressLine::LineDone() {
  ++done;
  if (!on) return;
  const auto now = std::chrono::steady_clock::now();
  // The last line skips this wait, so a line already on screen ends at 100%.
  if (done < total && drawn && now - lastDraw < RedrawInterval) return;
  if (!drawn && now - start < RedrawInterval) return;  // a quick render shows no line
  lastDraw = now;
  Draw();
}

void ProgressLine::Draw() {
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // The closing escape sequence erases whatever a longer earlier text left to the right.
  const std::string text = "\r" + ProgressText(TerminalColumns(2), done, total, seconds) + "\x1b[K";
  WriteAll(2, text.data(), text.size());
  drawn = true;
}

void ProgressLine::Clear() {
  if (!drawn) return;
  const std::string text = "\r\x1b[K";
  WriteAll(2, text.data(), text.size());
  drawn = false;
}

}  // namespace lumivex::cli
