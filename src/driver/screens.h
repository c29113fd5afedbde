// Lumivex: the progress screen and the final report.
#pragma once

#include <cstdint>
#include <string>

#include "geometry/statistics.h"

namespace lumivex {

class Console;

/// A counter as a whole number right-aligned in 10 characters.
std::string FormatCounter(double value);

/// A non-negative average with five decimals, rounded half away from zero.
std::string FormatAverage(long double value);

/// Clears the screen and shows the counters after image line `line`.
void ShowProgressScreen(Console& console, const std::string& input_name, std::uint16_t line, const Statistics& stats);

/// Clears the screen and prints the final report for a Width x Height image.
void ShowFinalReport(Console& console, const std::string& input_name, std::uint16_t width, std::uint16_t height,
                     const Statistics& stats);

}  // namespace lumivex
