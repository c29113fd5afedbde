// Lumivex render front end: the final counters.
#include "cli/stats_report.h"

#include <cstdio>

#include "driver/screens.h"
#include "platform/console.h"

namespace lumivex::cli {

// Turns the final counters into text or one JSON object. The text form runs ShowFinalReport into
// an in-memory Console and returns what it captured; the JSON form walks the Counters table, so
// its keys follow that table's names and order.
std::string StatsText(const std::string& scene, std::uint16_t width, std::uint16_t height, const Statistics& stats) {
  Console gathered;  // in memory: it never clears a screen
  ShowFinalReport(gathered, scene, width, height, stats);
  return gathered.Captured();
}

std::string JsonString(const std::string& text) {
  std::string json = "\"";
  for (const char c : text) {
    // A negative char would pass the test below 0x20; as unsigned, bytes from 0x80 on, as in
    // UTF-8, are copied unchanged.
    const auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      json += '\\';
      json += c;
    } else if (u < 0x20) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", u);
      json += escape;
    } else {
      json += c;
    }
  }
  return json + "\"";
}

std::string StatsJson(const std::string& scene, std::uint16_t width, std::uint16_t height, double seconds,
                      const Statistics& stats) {
  char number[64];
  std::snprintf(number, sizeof number, "%.3f", seconds);
  std::string json = "{\"scene\": " + JsonString(scene) + ", \"width\": " + std::to_string(width) +
                     ", \"height\": " + std::to_string(height) + ", \"seconds\": " + number;
  // Names go in without JsonString, so they must hold no quote, backslash or control character.
  for (const Counter& counter : Counters) {
    std::snprintf(number, sizeof number, "%.0f", stats.*counter.Member);
    json += ", \"" + std::string(counter.Name) + "\": " + number;
  }
  return json + "}\n";
}

}  // namespace lumivex::cli
