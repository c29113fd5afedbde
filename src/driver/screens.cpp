// Lumivex: the progress screen and the final report.
#include "driver/screens.h"

#include <cmath>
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

std::string FormatAverage(long double value) {
  if (!std::isfinite(value)) return "0.00000";
  // The exact decimal expansion of the long double, then rounded half away
  // from zero at the fifth decimal by hand: printf would round ties to even.
  char text[8192];
  std::snprintf(text, sizeof text, "%.80Lf", std::fabs(value));
  std::string digits = text;
  const size_t point = digits.find('.');
  const bool round_up = digits[point + 6] >= '5';
  digits.erase(point + 6);
  digits.erase(point, 1);  // now a whole number of hundred-thousandths
  if (round_up) {
    size_t i = digits.size();
    while (i > 0 && digits[i - 1] == '9') digits[--i] = '0';
    if (i == 0) digits.insert(0, "1");
    else ++digits[i - 1];
  }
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

void ShowProgressScreen(Console& console, const std::string& input_name, std::uint16_t line,
                        const Statistics& s) {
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

void ShowFinalReport(Console& console, const std::string& input_name, std::uint16_t width,
                     std::uint16_t height, const Statistics& s) {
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
