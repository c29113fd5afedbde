// Lumivex: the progress screen and the final report.
#include "driver/screens.h"

#include <cmath>
#include <cstdint>
#include <cstdio>

#include "numeric/real.h"
#include "platform/console.h"

namespace lumivex {

std::string FormatCounter(double value) {
  // Counters are whole numbers well inside the exact range of a double.
  char text[400];
  std::snprintf(text, sizeof text, "%10.0f", value);
  return text;
}

namespace {

// The decimal digits of a whole number.
__extension__ using Whole = unsigned __int128;

std::string WholeDigits(Whole n) {
  std::string digits;
  do {
    digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(n % 10)));
    n /= 10;
  } while (n != 0);
  return digits;
}

}  // namespace

std::string FormatAverage(long double value) {
  if (!std::isfinite(value)) return "0.00000";
  // |value| 10^5 worked out exactly from the value's 64-bit significand
  // (every Real has one; no printf is asked for a long double, which some C
  // libraries print at double precision), then rounded half away from zero:
  // up when its fraction is at least a half.
  int exponent = 0;
  const auto significand = static_cast<std::uint64_t>(std::ldexp(std::frexp(std::fabs(value), &exponent), 64));
  const auto scaled = static_cast<Whole>(significand) * 100000;  // below 2^81
  const int shift = 64 - exponent;                               // |value| 10^5 = scaled 2^-shift
  Whole whole = 0;
  if (shift <= 0) {
    if (shift < -46) {  // beyond 2^127, where no count comes: printf's digits
      char text[8192];
      std::snprintf(text, sizeof text, "%.5Lf", value);
      return text;
    }
    whole = scaled << -shift;
  } else if (shift <= 82) {
    whole = (scaled >> shift) + ((scaled >> (shift - 1)) & 1);
  }
  std::string digits = WholeDigits(whole);
  if (digits.size() < 6) digits.insert(0, 6 - digits.size(), '0');
  digits.insert(digits.size() - 5, ".");
  return value < 0 ? "-" + digits : digits;
}

namespace {

void CounterLine(Console& console, const char* label, double value) {
  console.Line(std::string(label) + FormatCounter(value));
}

void RayLines(Console& console, const Statistics& s) {
  CounterLine(console, "Total number of rays           ", s.Rays);
  CounterLine(console, "      number of eye rays       ", s.EyeRays);
  CounterLine(console, "      number of reflected rays ", s.ReflectedRays);
  console.Line();
}

void KindLines(Console& console, double spheres, double planes, double quadrics) {
  if (spheres > 0) CounterLine(console, "Sphere                         ", spheres);
  if (planes > 0) CounterLine(console, "Plane                          ", planes);
  if (quadrics > 0) CounterLine(console, "Quadric                        ", quadrics);
  console.Line();
}

}  // namespace

void ShowProgressScreen(Console& console, const std::string& input_name, std::uint16_t line, const Statistics& s) {
  console.Clear();
  console.Line("Rendering: " + input_name);
  console.Line();
  console.Line("Traced line: " + std::to_string(line));
  console.Line();
  RayLines(console, s);
  CounterLine(console, "Total number of shadow tests   ", s.ShadowTests);
  console.Line();
  console.Flush();
}

void ShowFinalReport(Console& console, const std::string& input_name, std::uint16_t width, std::uint16_t height,
                     const Statistics& s) {
  console.Clear();
  console.Line("Finished Rendering " + input_name);
  console.Line();
  RayLines(console, s);
  CounterLine(console, "Total number of shadow test    ", s.ShadowTests);
  console.Line();
  // An image without pixels has no average; it shows as 0.00000.
  // Divided in Real, and written from the host's long double, which holds
  // every Real exactly.
  const Real pixels = std::uint32_t(width) * std::uint32_t(height);
  const Real average = pixels > 0 ? (Real(s.Rays) + s.ShadowTests) / pixels : Real(0);
  console.Line("Average number of rays/pixel   " + FormatAverage(static_cast<long double>(average)));
  console.Line();
  CounterLine(console, "Total number of intersects     ", s.Intersects);
  KindLines(console, s.SphereIntersects, s.PlaneIntersects, s.QuadricIntersects);
  CounterLine(console, "Total number of hits           ", s.Hits);
  KindLines(console, s.SphereHits, s.PlaneHits, s.QuadricHits);
  console.Line();
  console.Flush();
}

}  // namespace lumivex
