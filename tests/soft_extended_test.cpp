// Lumivex tests: the software extended format against the x87 unit: a
// table of cases worked out by hand, and random operands compared with the
// hardware bit for bit (tests/long runs many more).
#include "soft_extended_operands.h"

#include <gtest/gtest.h>

#include <bit>

namespace lumivex {
namespace {

using testing::CompareWithHardware;
using testing::Describe;
using testing::SameBits;

// The significand carries its leading bit explicitly, so a normal value is significand *
// 2^(exponent - 16383 - 63): One is 2^63 * 2^-63.
constexpr SoftExtended Fields(bool negative, unsigned exponent, std::uint64_t significand) {
  return SoftExtended::FromFields(negative, exponent, significand);
}
constexpr std::uint64_t Lead = std::uint64_t{1} << 63;
constexpr SoftExtended One = Fields(false, 16383, Lead);
constexpr SoftExtended Zero = Fields(false, 0, 0);
constexpr SoftExtended MinusZero = Fields(true, 0, 0);
// Exponent 0x7FFF with only the leading bit set is infinity; a further significand bit makes it a
// NaN.
constexpr SoftExtended Inf = Fields(false, 0x7FFF, Lead);
// Exponent field 0 scales like field 1 but without the leading bit, so one unit is 2^(1 - 16383 -
// 63) = 2^-16445.
constexpr SoftExtended DenormMin = Fields(false, 0, 1);
constexpr SoftExtended Largest = Fields(false, 0x7FFE, ~std::uint64_t{0});

// 2^e as fields, for e in the normal range.
constexpr SoftExtended Power(int e) { return Fields(false, static_cast<unsigned>(16383 + e), Lead); }

TEST(SoftExtended, RoundsAsWorkedOutByHand) {
  struct Case {
    const char* What;
    SoftExtended Got;
    SoftExtended Expected;
  };
  // Above 1 the significand's last place is 2^-63, so adding 2^-64 is a tie and 3 * 2^-65 is three
  // quarters of a place. The parentheses in that second case matter: added one at a time, 2^-64
  // would tie back to 1 and 2^-65 would then be lost.
  const Case cases[] = {
      {"1 + 2^-64, a tie, stays at the even 1", One + Power(-64), One},
      {"1 + 3 2^-65 rounds up", One + (Power(-64) + Power(-65)), Fields(false, 16383, Lead | 1)},
      {"(1 + 2^-63) + 2^-64, a tie, goes to even", Fields(false, 16383, Lead | 1) + Power(-64),
       Fields(false, 16383, Lead | 2)},
      {"all ones + half a unit carries out of the significand", Fields(false, 16383, ~std::uint64_t{0}) + Power(-64),
       Power(1)},
      {"1 - 2^-65 rounds to 1 - 2^-64 (ties to even)", One - Power(-65), One},
      {"1 - 2^-64 is exact", One - Power(-64), Fields(false, 16382, ~std::uint64_t{0})},
      {"x - x is +0", Power(5) - Power(5), Zero},
      {"-0 + -0 is -0", MinusZero + MinusZero, MinusZero},
      {"-0 + +0 is +0", MinusZero + Zero, Zero},
      {"1 / 3 rounds up", One / SoftExtended(3), Fields(false, 16381, 0xAAAAAAAAAAAAAAABu)},
      {"2 / 3 rounds up", SoftExtended(2) / SoftExtended(3), Fields(false, 16382, 0xAAAAAAAAAAAAAAABu)},
      {"sqrt 2", sqrt(SoftExtended(2)), Fields(false, 16383, 0xB504F333F9DE6484u)},
      {"sqrt of the largest", sqrt(Largest), Fields(false, 16383 + 8191, ~std::uint64_t{0})},
      {"sqrt -0 is -0", sqrt(MinusZero), MinusZero},
      {"the largest doubled overflows", Largest * SoftExtended(2), Inf},
      {"the smallest normal halved is subnormal", Power(-16382) / SoftExtended(2), Fields(false, 0, Lead >> 1)},
      {"the smallest subnormal halved, a tie, is 0", DenormMin / SoftExtended(2), Zero},
      {"three quarters of the smallest subnormal round up", DenormMin * SoftExtended(0.75), DenormMin},
      {"one and a half smallest subnormals, a tie, make two", SoftExtended(3) * DenormMin / SoftExtended(2),
       Fields(false, 0, 2)},
      {"a subnormal carried up to the smallest normal", Fields(false, 0, ~std::uint64_t{0} >> 1) + DenormMin,
       Power(-16382)},
      {"inf - inf is the default NaN", Inf - Inf, SoftExtendedDefaultNaN},
      {"0 * -inf is the default NaN", Zero * -Inf, SoftExtendedDefaultNaN},
      {"0 / 0 is the default NaN", Zero / Zero, SoftExtendedDefaultNaN},
      {"-1 / 0 is -inf", SoftExtended(-1) / Zero, -Inf},
      {"a quiet NaN before a signalling one",
       Fields(false, 0x7FFF, Lead | 1) + Fields(true, 0x7FFF, 0xC000000000000002u),
       Fields(true, 0x7FFF, 0xC000000000000002u)},
      {"of two quiet NaNs the larger significand",
       Fields(false, 0x7FFF, 0xC000000000000001u) * Fields(true, 0x7FFF, 0xC000000000000005u),
       Fields(true, 0x7FFF, 0xC000000000000005u)},
      {"a signalling NaN comes out quieted", Fields(false, 0x7FFF, Lead | 7) - One,
       Fields(false, 0x7FFF, 0xC000000000000007u)},
      {"nearbyint 2.5 is 2", nearbyint(SoftExtended(2.5)), SoftExtended(2)},
      {"nearbyint -3.5 is -4", nearbyint(SoftExtended(-3.5)), SoftExtended(-4)},
      {"nearbyint -0.25 is -0", nearbyint(SoftExtended(-0.25)), MinusZero},
      {"ceil -0.5 is -0", ceil(SoftExtended(-0.5)), MinusZero},
      {"ldexp to one and a half subnormal units, a tie, makes two",
       ldexp(Fields(false, 16383, Lead | Lead >> 1), -16445), Fields(false, 0, 2)},
      {"a long double literal of 64 bits is exact", SoftExtended(0xb17217f7d1cf79acp-64L),
       Fields(false, 16382, 0xB17217F7D1CF79ACu)},
      {"2^63 + 1 from an integer", SoftExtended(0x8000000000000001ull), Fields(false, 16383 + 63, Lead | 1)},
      {"the most negative integer", SoftExtended(std::numeric_limits<long long>::min()), -Power(63)},
  };
  // Bits are compared, not values, since == holds between -0 and +0 and fails for a NaN against
  // itself.
  for (const Case& c : cases)
    EXPECT_TRUE(SameBits(c.Got, c.Expected)) << c.What << ": " << Describe(c.Got) << ", not " << Describe(c.Expected);
}

// A double keeps 53 of the 64 significand bits, fewer when subnormal. The sums built here fit in
// 64 bits, so the conversion is the only step that rounds.
TEST(SoftExtended, RoundsToDoubleOnceAsWorkedOutByHand) {
  const auto bits = [](SoftExtended v) { return std::bit_cast<std::uint64_t>(static_cast<double>(v)); };
  const auto doubleBits = [](double d) { return std::bit_cast<std::uint64_t>(d); };
  EXPECT_EQ(bits(One + Power(-53)), doubleBits(1.0)) << "a tie stays even";
  // 2^-63 is the last place of an extended value near 1. It must still count when the low 11 bits
  // are dropped, or this would pass for the tie above.
  EXPECT_EQ(bits(One + Power(-53) + Power(-63)), doubleBits(1 + 0x1p-52)) << "above the tie by the last extended bit";
  EXPECT_EQ(bits(Power(-1075)), doubleBits(0.0)) << "half the smallest subnormal double, a tie";
  // 2^-1100 lies 25 places below 2^-1075, so the sum is exact and just over half a unit of
  // 2^-1074.
  EXPECT_EQ(bits(Power(-1075) + Power(-1100)), doubleBits(0x1p-1074));
  EXPECT_EQ(bits(Power(-1074) + Power(-1075)), doubleBits(0x1p-1073)) << "1.5 units go to the even 2";
  // 2^-1023 is itself a subnormal double, a whole number of 2^-1074 units; 2^-1076 is a quarter of
  // one and rounds away.
  EXPECT_EQ(bits(Power(-1023) + Power(-1076)), doubleBits(0x1p-1023)) << "a quarter unit below a subnormal's place";
  // The largest double is 2^1024 - 2^971, with a last place of 2^971. Adding half of that gives
  // 2^1024 - 2^970; the largest double's significand is odd, so the tie goes up to 2^1024, out of
  // range. The negation checks that the infinity keeps its sign.
  EXPECT_EQ(bits(-(Power(1024) - Power(1024 - 54))), doubleBits(-std::numeric_limits<double>::infinity()))
      << "the largest double and half a unit, a tie, overflows";
  EXPECT_EQ(bits(Power(1024) - Power(1024 - 53)), doubleBits(std::numeric_limits<double>::max()));
  // The low 11 bits go: bit 11 (0x800) becomes the double's bit 0, and the quiet bit 62 becomes
  // bit 51.
  EXPECT_EQ(bits(Fields(true, 0x7FFF, 0xC000000000000800u)), 0xFFF8000000000001u) << "a NaN keeps its top payload";
}

TEST(SoftExtended, ComparesAsTheUnitDoes) {
  const SoftExtended nan = SoftExtendedDefaultNaN;
  EXPECT_TRUE(MinusZero == Zero);
  EXPECT_FALSE(MinusZero < Zero);
  EXPECT_FALSE(nan == nan);
  EXPECT_TRUE(nan != nan);
  // A NaN is unordered, so each of the four must be false; deriving >= as "not <" would fail here.
  EXPECT_FALSE(nan < One || nan > One || nan <= One || nan >= One);
  EXPECT_TRUE(-Inf < -Largest && DenormMin > Zero && -DenormMin < MinusZero);
  // The two are neighbours, 2^63 - 1 and 2^63 units of 2^-16445, with exponent fields 0 and 1.
  EXPECT_TRUE(Fields(false, 0, ~std::uint64_t{0} >> 1) < Power(-16382))
      << "the largest subnormal below the smallest normal";
}

TEST(SoftExtended, AgreesWithTheHardwareOnRandomOperands) {
  std::vector<std::string> faults;
  // The fixed seed draws the same operands on every run, so a failure can be repeated. The count
  // covers every difference, while faults stops at 20 descriptions.
  EXPECT_EQ(CompareWithHardware(200000, 26, faults), 0u);
  for (const std::string& fault : faults) ADD_FAILURE() << fault;
}

}  // namespace
}  // namespace lumivex
