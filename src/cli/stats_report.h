// Lumivex render front end: the final counters, as text or JSON.
#pragma once

#include <cstdint>
#include <string>

#include "geometry/statistics.h"

namespace lumivex::cli {

/// The classic final report of the counters (the text lumivex prints at
/// the end, without its screen clearing).
std::string StatsText(const std::string& scene, std::uint16_t width, std::uint16_t height, const Statistics& stats);

/// One JSON object: the scene, the size, the seconds taken and every counter by name.
std::string StatsJson(const std::string& scene, std::uint16_t width, std::uint16_t height, double seconds,
                      const Statistics& stats);

/// A text as a JSON string, quotes included.
std::string JsonString(const std::string& text);

}  // namespace lumivex::cli
