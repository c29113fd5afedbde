// Lumivex: the twelve counters of a rendering, the progress screen and the
// final report.
#pragma once

#include <cstdint>
#include <string>

namespace lumivex {

class Console;

/// Counters of rays and intersection tests. Each is a double that only ever
/// grows by whole numbers, so sums of per-line counters are exact.
struct Statistics {
  double Rays = 0;
  double EyeRays = 0;
  double ReflectedRays = 0;
  double ShadowTests = 0;
  double Intersects = 0;
  double Hits = 0;
  double SphereIntersects = 0;
  double SphereHits = 0;
  double PlaneIntersects = 0;
  double PlaneHits = 0;
  double QuadricIntersects = 0;
  double QuadricHits = 0;

  /// Adds every counter of `other` to this one.
  void Accumulate(const Statistics& other);
  bool operator==(const Statistics&) const = default;
};

/// A counter as a whole number right-aligned in 10 characters.
std::string FormatCounter(double value);

/// A non-negative average with five decimals, rounded half away from zero.
std::string FormatAverage(long double value);

/// Clears the screen and shows the counters after image line `line`.
void ShowProgressScreen(Console& console, const std::string& input_name, std::uint16_t line,
                        const Statistics& stats);

/// Clears the screen and prints the final report for a Width x Height image.
void ShowFinalReport(Console& console, const std::string& input_name, std::uint16_t width,
                     std::uint16_t height, const Statistics& stats);

}  // namespace lumivex
