// Lumivex long tests: the software extended format against the x87 unit on
// tens of millions of operands, and how often the logarithm the software
// type takes differs from glibc's.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <random>

#include "numeric/correct_math.h"
#include "soft_extended_operands.h"

namespace lumivex {
namespace {

// 12 million operand pairs, each through 17 operations: about 200 million
// results, bit for bit.
TEST(SoftExtendedLong, AgreesWithTheHardwareOnManyOperands) {
  std::vector<std::string> faults;
  const auto start = std::chrono::steady_clock::now();
  constexpr std::uint64_t Pairs = 12'000'000;
  EXPECT_EQ(testing::CompareWithHardware(Pairs, 2026, faults), 0u);
  for (const std::string& fault : faults) ADD_FAILURE() << fault;
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  std::printf("%llu operand pairs compared in %.1f s\n", static_cast<unsigned long long>(Pairs), took.count());
}

// glibc's logl is the x87 unit's fyl2x, which is not correctly rounded:
// LogAsX87 misses it by one unit on about 2.5% of arguments (never more),
// and the highlight x^y, rounded to double, then differs on about 0.1%.
// The bounds catch a logarithm that has gone astray.
TEST(SoftExtendedLong, LogarithmMissesGlibcRarelyAndByAUnit) {
  std::mt19937_64 random(3);
  constexpr int Count = 2'000'000;
  int logs = 0;
  int powers = 0;
  for (int i = 0; i < Count; ++i) {
    const double x = static_cast<double>((random() >> 11) | 1) * 0x1p-53;
    const double y = static_cast<double>(random() % 100000) / (i % 2 == 0 ? 100 : 1) + 1;
    const auto mine = static_cast<long double>(LogAsX87(x));
    const long double glibc = std::log(static_cast<long double>(x));
    if (mine != glibc) {
      ++logs;
      if (std::nextafter(mine, glibc) != glibc) ADD_FAILURE() << "ln " << x << " misses by more than a unit";
    }
    if (CorrectExpToDouble(LogAsX87(x) * y) != static_cast<double>(std::exp(glibc * y))) ++powers;
  }
  std::printf("ln x differs from glibc on %d of %d doubles in (0, 1); x^y on %d\n", logs, Count, powers);
  EXPECT_LE(logs, Count / 30);
  EXPECT_LE(powers, Count / 500);
}

}  // namespace
}  // namespace lumivex
