// Lumivex: number formats, the progress screen and the final report.
#include "driver/screens.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <ostream>
#include <string>

#include "geometry/statistics.h"
#include "platform/console.h"
#include "shared_cases.h"
#include "test_support.h"

namespace lumivex {
namespace {

// Each counter is added into its own field: a counter missed or added into
// another shows as a value that is not twice its own.
TEST(StatisticsTest, AccumulateAddsEveryCounterIntoItsOwn) {
  // The twelve values differ from one another, so a swap cannot cancel out: if EyeRays and
  // ReflectedRays were added into each other's field, both would come to 5 instead of 4 and 6.
  const Statistics line{.Rays = 1,
                        .EyeRays = 2,
                        .ReflectedRays = 3,
                        .ShadowTests = 4,
                        .Intersects = 5,
                        .Hits = 6,
                        .SphereIntersects = 7,
                        .SphereHits = 8,
                        .PlaneIntersects = 9,
                        .PlaneHits = 10,
                        .QuadricIntersects = 11,
                        .QuadricHits = 12};
  // The total starts as a copy, not at zero. From zero, an Accumulate that merely assigned would
  // give the same result as one that adds.
  Statistics total = line;
  total.Accumulate(line);
  const Statistics doubled{.Rays = 2,
                           .EyeRays = 4,
                           .ReflectedRays = 6,
                           .ShadowTests = 8,
                           .Intersects = 10,
                           .Hits = 12,
                           .SphereIntersects = 14,
                           .SphereHits = 16,
                           .PlaneIntersects = 18,
                           .PlaneHits = 20,
                           .QuadricIntersects = 22,
                           .QuadricHits = 24};
  // A failure here reports only that the comparison was false, not which counter differs.
  EXPECT_TRUE(total == doubled);
}

// Text is the whole expected output, with its leading blanks.
struct CounterCase {
  const char* Name;
  double Value;
  const char* Text;
};

// googletest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of CounterCase. A failing case is then shown by its text instead of its raw bytes.
void PrintTo(const CounterCase& c, std::ostream* os) { *os << c.Text; }

class CounterFormatTest : public ::testing::TestWithParam<CounterCase> {};

// Ten is a minimum width, not a limit: 1234567 has seven digits and gets three blanks in front,
// while 12345678901 has eleven and comes out whole.
TEST_P(CounterFormatTest, RightAlignedInTenCharacters) { EXPECT_EQ(FormatCounter(GetParam().Value), GetParam().Text); }

// 9007199254740992 is 2^53, the point after which a double no longer holds every integer. 1e20 is
// still exact in a double but exceeds 64-bit integers, so a format that went through such an
// integer could not print it.
INSTANTIATE_TEST_SUITE_P(Values, CounterFormatTest,
                         ::testing::Values(CounterCase{"Zero", 0, "         0"},
                                           CounterCase{"OneDigit", 7, "         7"},
                                           CounterCase{"SevenDigits", 1234567, "   1234567"},
                                           CounterCase{"TenDigits", 1234567890, "1234567890"},
                                           CounterCase{"ElevenDigitsNotCut", 12345678901.0, "12345678901"},
                                           CounterCase{"LargestExactInteger", 9007199254740992.0, "9007199254740992"},
                                           CounterCase{"TwentyOneDigits", 1e20, "100000000000000000000"}),
                         testing::CaseName);

// Value has to stay a long double: the case one last bit below the tie needs a 64-bit significand.
// Held in a double it would become 65/64 itself and round to 1.01563.
struct AverageCase {
  const char* Name;
  long double Value;
  const char* Text;
};

void PrintTo(const AverageCase& c, std::ostream* os) { *os << c.Text; }

class AverageFormatTest : public ::testing::TestWithParam<AverageCase> {};

// No case is negative, so a tie here goes up. For 3/64 = 0.046875 ties-to-even would also give
// 0.04688; the cases 65/64 and 1/64 are the ones that tell the two rules apart.
TEST_P(AverageFormatTest, FiveDecimalsHalfAwayFromZero) { EXPECT_EQ(FormatAverage(GetParam().Value), GetParam().Text); }

// 65/64 = 1.015625 and 1/64 = 0.015625 are exact binary ties at the fifth
// decimal; rounding ties to even would give 1.01562 and 0.01562.
INSTANTIATE_TEST_SUITE_P(
    Values, AverageFormatTest,
    ::testing::Values(AverageCase{"One", 1.0L, "1.00000"}, AverageCase{"Zero", 0.0L, "0.00000"},
                      AverageCase{"Quarter", 1.25L, "1.25000"}, AverageCase{"ExactTieUp", 65.0L / 64, "1.01563"},
                      AverageCase{"ExactTieBelowOne", 1.0L / 64, "0.01563"},
                      AverageCase{"ExactTieOddDigit", 3.0L / 64, "0.04688"},
                      AverageCase{"FiveDecimalsExact", 1.0L / 32, "0.03125"},
                      AverageCase{"JustBelowTie", 1.015624L, "1.01562"},
                      // The tie less the last bit of 64: a double would round it up to the tie.
                      AverageCase{"BelowTieByTheLastBit", 65.0L / 64 - 0x1p-63L, "1.01562"},
                      AverageCase{"CarryIntoUnits", 9.999996L, "10.00000"}, AverageCase{"Third", 1.0L / 3, "0.33333"},
                      AverageCase{"TwoThirds", 2.0L / 3, "0.66667"}, AverageCase{"Large", 123456.0L, "123456.00000"}),
    testing::CaseName);

// ---------------------------------------------------------------------------

TEST(ProgressScreenTest, WholeText) {
  Statistics stats;
  stats.Rays = 1234567;
  stats.EyeRays = 1000000;
  stats.ReflectedRays = 234567;
  stats.ShadowTests = 0;
  stats.Intersects = 99;  // not on this screen
  Console console;
  // 65535 is the largest unsigned 16-bit value; passed through a signed 16-bit type it would
  // typically show as -1.
  ShowProgressScreen(console, "scenes/demo.scn", 65535, stats);
  // The text is compared whole, so blanks and empty lines count too. The shadow test line stays
  // even though its counter is zero.
  EXPECT_EQ(console.Captured(),
            "Rendering: scenes/demo.scn\n"
            "\n"
            "Traced line: 65535\n"
            "\n"
            "Total number of rays              1234567\n"
            "      number of eye rays          1000000\n"
            "      number of reflected rays     234567\n"
            "\n"
            "Total number of shadow tests            0\n"
            "\n");
}

TEST(FinalReportTest, EveryKindPresent) {
  Statistics stats;
  stats.Rays = 90000;
  stats.EyeRays = 80000;
  stats.ReflectedRays = 10000;
  // Shadow tests count towards the average: (90000 + 45000) / 90000 pixels = 1.50000, where the
  // rays alone would give 1.00000.
  stats.ShadowTests = 45000;
  stats.Intersects = 600;
  // The three kinds add up to the total, 100 + 200 + 300 = 600, as do the hits below, 10 + 20 + 30
  // = 60. Each number differs from the others, so a line printing the wrong counter shows.
  stats.SphereIntersects = 100;
  stats.PlaneIntersects = 200;
  stats.QuadricIntersects = 300;
  stats.Hits = 60;
  stats.SphereHits = 10;
  stats.PlaneHits = 20;
  stats.QuadricHits = 30;
  Console console;
  // 300 x 300 = 90000 pixels, more than a 16-bit product could hold.
  ShowFinalReport(console, "demo", 300, 300, stats);
  // The label here is "shadow test", while the progress screen has "shadow tests"; sharing one
  // string between the two screens would break one of these expectations.
  EXPECT_EQ(console.Captured(),
            "Finished Rendering demo\n"
            "\n"
            "Total number of rays                90000\n"
            "      number of eye rays            80000\n"
            "      number of reflected rays      10000\n"
            "\n"
            "Total number of shadow test         45000\n"
            "\n"
            "Average number of rays/pixel   1.50000\n"
            "\n"
            "Total number of intersects            600\n"
            "Sphere                                100\n"
            "Plane                                 200\n"
            "Quadric                               300\n"
            "\n"
            "Total number of hits                   60\n"
            "Sphere                                 10\n"
            "Plane                                  20\n"
            "Quadric                                30\n"
            "\n"
            "\n");
}

// Each section decides by its own counter: Plane is listed under intersects with 6 but is missing
// under hits, and Quadric, zero in both, appears in neither.
TEST(FinalReportTest, KindsWithoutTestsOrHitsAreLeftOut) {
  Statistics stats;
  // 65 rays over 8 x 8 = 64 pixels give 1.015625, an exact tie, so the half-away-from-zero
  // rounding is checked through the report as well.
  stats.Rays = 65;
  stats.EyeRays = 64;
  stats.ReflectedRays = 1;
  stats.Intersects = 70;
  stats.SphereIntersects = 64;
  stats.PlaneIntersects = 6;
  stats.Hits = 3;
  stats.SphereHits = 3;  // the planes were tested but never hit
  Console console;
  ShowFinalReport(console, "a.scn", 8, 8, stats);
  EXPECT_EQ(console.Captured(),
            "Finished Rendering a.scn\n"
            "\n"
            "Total number of rays                   65\n"
            "      number of eye rays               64\n"
            "      number of reflected rays          1\n"
            "\n"
            "Total number of shadow test             0\n"
            "\n"
            "Average number of rays/pixel   1.01563\n"
            "\n"
            "Total number of intersects             70\n"
            "Sphere                                 64\n"
            "Plane                                   6\n"
            "\n"
            "Total number of hits                    3\n"
            "Sphere                                  3\n"
            "\n"
            "\n");
}

// With 320 x 0 pixels the average would be 0 / 0, which is NaN in floating point; the report has
// to print 0.00000 instead. The totals stay at zero, and only the lines per kind disappear.
TEST(FinalReportTest, NoPixelsAndNoShapes) {
  Console console;
  ShowFinalReport(console, "empty", 320, 0, Statistics{});
  EXPECT_EQ(console.Captured(),
            "Finished Rendering empty\n"
            "\n"
            "Total number of rays                    0\n"
            "      number of eye rays                0\n"
            "      number of reflected rays          0\n"
            "\n"
            "Total number of shadow test             0\n"
            "\n"
            "Average number of rays/pixel   0.00000\n"
            "\n"
            "Total number of intersects              0\n"
            "\n"
            "Total number of hits                    0\n"
            "\n"
            "\n");
}

TEST(FinalReportTest, LargestImageCountsEveryPixel) {
  Statistics stats;
  // The factors are doubles because 65535 * 65535 = 4294836225 overflows a 32-bit int. The same
  // product inside the report has to come out right for the average to be 1.00000.
  stats.Rays = 65535.0 * 65535.0;
  stats.EyeRays = stats.Rays;
  Console console;
  ShowFinalReport(console, "big", 65535, 65535, stats);
  EXPECT_NE(console.Captured().find("Average number of rays/pixel   1.00000\n"), std::string::npos)
      << console.Captured();
  EXPECT_NE(console.Captured().find("Total number of rays           4294836225\n"), std::string::npos);
}

// A console that is a pipe gets the screens without any clear-screen codes.
TEST(ScreensOnPipeTest, NoClearCodes) {
  int fds[2];
  // An assertion that ends the test, since without a pipe both descriptors would be uninitialised.
  ASSERT_EQ(pipe(fds), 0);
  Statistics stats;
  stats.Rays = 2;
  {
    // The inner scope destroys this console before its descriptor is closed below. Everything is
    // written before anything is read, on one thread, which works only because the two screens are
    // far smaller than the pipe's buffer; a much longer text would block here.
    Console pipe_console(fds[1]);
    ShowProgressScreen(pipe_console, "demo", 0, stats);
    ShowFinalReport(pipe_console, "demo", 2, 1, stats);
    // Any text the console still holds has to reach the pipe before the write end is closed.
    pipe_console.Flush();
  }
  // The read loop ends only when no write end is open any more; with this one left open, the last
  // read would wait forever.
  close(fds[1]);
  std::string written;
  char buffer[4096];
  // A pipe may deliver the text in several pieces, and the buffer is not null-terminated, so each
  // piece is appended with its length. Zero at the end of the data and -1 on an error both stop
  // the loop, which needs n to be signed.
  for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;) written.append(buffer, static_cast<size_t>(n));
  close(fds[0]);

  // The same calls with the same arguments, in the same order, give the text to compare against.
  Console captured;
  ShowProgressScreen(captured, "demo", 0, stats);
  ShowFinalReport(captured, "demo", 2, 1, stats);
  EXPECT_EQ(written, captured.Captured());
  // Equality alone would also hold if both consoles wrote clear codes, so the escape character
  // that begins them is looked for separately.
  EXPECT_EQ(written.find('\x1b'), std::string::npos);
}

}  // namespace
}  // namespace lumivex
