// Lumivex: correctly rounded e^x, sin x and cos x in long double.
// Each works in double-long-double arithmetic (a value is an unevaluated sum
// hi + lo, about 128 bits), so the one rounding at the end is the only one
// that shows. The constants are the leading 64-bit parts of ln 2 and pi/2.
#include "numeric/correct_math.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace lumivex {

namespace {

// The steps are forced inline: on WebAssembly a call passes and returns a
// pair through memory, which costs more than the step's few operations.
#if defined(__GNUC__) || defined(__clang__)
#define LUMIVEX_STEP inline
#else
#define LUMIVEX_STEP inline
#endif

struct Wide {
  Real Hi;
  Real Lo;
};

LUMIVEX_STEP Wide QuickTwoSum(Real a, Real b) {
  const Real s = a + b;
  return {s, b - (s - a)};
}

LUMIVEX_STEP Wide TwoSum(Real a, Real b) {
  const Real s = a + b;
  const Real bb = s - a;
  return {s, (a - (s - bb)) + (b - bb)};
}

// Veltkamp's split of a 64-bit significand into two halves of 32 bits.
constexpr Real SplitFactor = 0x1p32L + 1;

LUMIVEX_STEP Wide Split(Real a) {
  const Real t = SplitFactor * a;
  const Real hi = t - (t - a);
  return {hi, a - hi};
}

LUMIVEX_STEP Wide TwoProduct(Real a, Real b) {
  const Real p = a * b;
  const Wide x = Split(a);
  const Wide y = Split(b);
  return {p, ((x.Hi * y.Hi - p) + x.Hi * y.Lo + x.Lo * y.Hi) + x.Lo * y.Lo};
}

LUMIVEX_STEP Wide Add(Wide a, Wide b) {
  const Wide s = TwoSum(a.Hi, b.Hi);
  return QuickTwoSum(s.Hi, s.Lo + (a.Lo + b.Lo));
}

LUMIVEX_STEP Wide Multiply(Wide a, Wide b) {
  const Wide p = TwoProduct(a.Hi, b.Hi);
  return QuickTwoSum(p.Hi, p.Lo + (a.Hi * b.Lo + a.Lo * b.Hi));
}

LUMIVEX_STEP Wide Divide(Wide a, Real n) {
  const Real q = a.Hi / n;
  const Wide p = TwoProduct(q, n);
  return QuickTwoSum(q, (((a.Hi - p.Hi) - p.Lo) + a.Lo) / n);
}

Wide Negate(Wide a) { return {-a.Hi, -a.Lo}; }

constexpr Wide Ln2{0xb17217f7d1cf79acp-64L, -0xd871319ff0342543p-130L};
constexpr Real HalfPi1 = 0xc90fdaa22168c235p-63L;
constexpr Real HalfPi2 = -0xece675d1fc8f8cbbp-129L;
constexpr Real HalfPi3 = -0xb7ed8fbbacc19c60p-194L;

// Taylor series of e^s for |s| < 2^-9, to terms far below 2^-128.
Wide ExpSmall(Wide s) {
  Wide sum{1, 0};
  for (int n = 13; n >= 1; --n) sum = Add(Wide{1, 0}, Divide(Multiply(s, sum), n));
  return sum;
}

// sin r and cos r for |r| <= pi/4, from the series in r^2.
Wide SinReduced(Wide r) {
  const Wide r2 = Multiply(r, r);
  Wide sum{1, 0};
  for (int n = 30; n >= 2; n -= 2) sum = Add(Wide{1, 0}, Negate(Divide(Multiply(r2, sum), Real(n) * (n + 1))));
  return Multiply(r, sum);
}

Wide CosReduced(Wide r) {
  const Wide r2 = Multiply(r, r);
  Wide sum{1, 0};
  for (int n = 29; n >= 1; n -= 2) sum = Add(Wide{1, 0}, Negate(Divide(Multiply(r2, sum), Real(n) * (n + 1))));
  return sum;
}

// x - q pi/2, with q the nearest whole number to x / (pi/2); q's last two bits.
Wide ReduceByHalfPi(Real x, int& quadrant) {
  const Real q = real::nearbyint(x / HalfPi1);
  quadrant = static_cast<int>(static_cast<long long>(q) & 3);
  const Wide a = TwoProduct(q, HalfPi1);
  const Wide b = TwoProduct(q, HalfPi2);
  Wide r = Add(Wide{x, 0}, Negate(a));
  r = Add(r, Negate(b));
  return Add(r, Wide{-q * HalfPi3, 0});
}

// The bits of 2/pi after the binary point, 32 to a word, most significant
// first: enough for the largest long double (2^16384) and a window beyond.
constexpr std::uint32_t TwoOverPi[] = {
#include "numeric/two_over_pi.inc"
};

// Words of 2/pi in one reduction. With x = m 2^k (m of 64 bits), the bits of
// 2/pi worth 2^-i for i <= k - 2 add whole turns (multiples of 4 quarter
// turns) to x 2/pi and are skipped; the window starts at most 33 bits above
// the quarter-turn bit, so 12 words leave 32 * 12 - 33 = 351 bits below the
// point, and the table cut after the window errs by less than m 2^-351, under
// 2^-287. No long double of 2^24 or more lies closer to a multiple of pi/2
// than 2^-77 of a quarter turn (tools/make-two-over-pi --check bounds every
// exponent by continued fractions), so the reduced argument keeps under
// 2^-210 relative error from the table: far below the Wide kernel's own.
constexpr int ReductionWords = 12;
static_assert((16384 - 64 - 2) / 32 + ReductionWords <= static_cast<int>(sizeof TwoOverPi / sizeof TwoOverPi[0]));

// Payne and Hanek's reduction, for any finite x with |x| >= 2^24: x - q pi/2
// and q's last two bits, from x 2/pi worked out in whole numbers.
Wide ReduceExactly(Real x, int& quadrant) {
  int exponent = 0;
  const Real fraction = real::frexp(real::fabs(x), &exponent);
  const auto m = static_cast<std::uint64_t>(real::ldexp(fraction, 64));
  const int k = exponent - 64;
  const int first = k >= 2 ? (k - 2) / 32 : 0;
  // z = m times the window of 2/pi, least significant word first; its value
  // is z 2^-point quarter turns.
  constexpr int Size = ReductionWords + 2;
  std::uint32_t z[Size] = {};
  const std::uint64_t halves[2] = {m & 0xFFFFFFFF, m >> 32};
  for (int j = 0; j < ReductionWords; ++j) {
    const std::uint64_t word = TwoOverPi[first + ReductionWords - 1 - j];
    for (int h = 0; h < 2; ++h) {
      std::uint64_t carry = word * halves[h];
      for (int at = j + h; carry != 0; ++at) {
        const std::uint64_t sum = z[at] + (carry & 0xFFFFFFFF);
        z[at] = static_cast<std::uint32_t>(sum);
        carry = (carry >> 32) + (sum >> 32);
      }
    }
  }
  const int point = 32 * (first + ReductionWords) - k;
  const auto bit = [&z](int i) { return static_cast<int>((z[i / 32] >> (i % 32)) & 1); };
  int q = bit(point) + 2 * bit(point + 1);
  // The fraction below the point, as the nearest whole number of turns
  // leaves it: at or above a half, a negative remainder from the next one.
  std::uint32_t f[Size] = {};
  const int words = (point + 31) / 32;
  for (int i = 0; i < words; ++i) f[i] = z[i];
  const bool above = bit(point - 1) != 0;
  if (above) {
    ++q;
    for (int i = 0; i < words; ++i) f[i] = ~f[i];
    for (int i = 0; i < words && ++f[i] == 0; ++i) {
    }
  }
  if (point % 32 != 0) f[words - 1] &= (std::uint32_t{1} << (point % 32)) - 1;
  Wide turns{0, 0};
  for (int i = 0; i < words; ++i) turns = Add(turns, Wide{real::ldexp(Real(f[i]), 32 * i - point), 0});
  Wide r = Multiply(turns, Wide{HalfPi1, HalfPi2});
  if (above) r = Negate(r);
  if (x < 0) {
    r = Negate(r);
    q = -q;
  }
  quadrant = q & 3;
  return r;
}

constexpr Real ExpLimit = 11000;

// Where the series above are not used: the host library's functions for a
// hardware long double; for the software type, what the x87 unit gives at
// an infinity or a NaN (x - x: the default NaN, or the NaN quieted), and e^x
// from the same reduction as below, rounded twice where it is subnormal.
Real ExpCore(Real x);
[[maybe_unused]] long double ExpBeyondRange(long double x) { return std::exp(x); }
template <class Soft>
Soft ExpBeyondRange(Soft x) {
  if (x.IsNaN()) return x + x;
  if (x.IsInfinity()) return x.Negative() ? Soft(0) : x;
  if (x > 11357) return std::numeric_limits<Soft>::infinity();
  if (x < -11400) return 0;
  return ExpCore(x);
}
[[maybe_unused]] long double NonFiniteSine(long double x, int turns) { return turns == 0 ? std::sin(x) : std::cos(x); }
template <class Soft>
Soft NonFiniteSine(Soft x, int /*turns*/) {
  return x - x;
}
constexpr Real TrigLimit = 0x1p24L;

// 1/n! for the short series of e^r, |r| <= ln 2 / 2, to terms below 2^-69.
struct ExpCoefficients {
  static constexpr int Terms = 18;
  ExpCoefficients() {
    Term[0] = 1;
    for (int n = 1; n < Terms; ++n) Term[n] = Term[n - 1] / n;
  }
  Real Term[Terms];
};

// How far, in units of the long double's last place, the short series may
// be from the true value and still decide the double: many times its error.
constexpr long long ShortSumBand = 64;

// sin(x + turns pi/2): cos x is the sine a quarter turn on.
Real SineOfQuarterTurns(Real x, int turns) {
  if (!real::isfinite(x)) return NonFiniteSine(x, turns);
  int quadrant = 0;
  const Wide r = real::fabs(x) < TrigLimit ? ReduceByHalfPi(x, quadrant) : ReduceExactly(x, quadrant);
  quadrant = (quadrant + turns) % 4;
  const Wide v = quadrant % 2 == 0 ? SinReduced(r) : CosReduced(r);
  const Real rounded = v.Hi + v.Lo;
  return quadrant >= 2 ? -rounded : rounded;
}

}  // namespace

Real CorrectExp(Real x) {
  if (!(real::fabs(x) < ExpLimit)) return ExpBeyondRange(x);
  return ExpCore(x);
}

namespace {

Real ExpCore(Real x) {
  const Real k = real::nearbyint(x / Ln2.Hi);
  const Wide kLn2 = Add(TwoProduct(k, Ln2.Hi), Wide{k * Ln2.Lo, 0});
  const Wide r = Add(Wide{x, 0}, Negate(kLn2));
  // e^r = (e^(r / 256))^256: the series converges at once on the smaller argument.
  Wide e = ExpSmall(Wide{r.Hi / 256, r.Lo / 256});
  for (int i = 0; i < 8; ++i) e = Multiply(e, e);
  return real::ldexp(e.Hi + e.Lo, static_cast<int>(k));
}

}  // namespace

double CorrectExpToDouble(Real x) {
  // Below e^-746 the value rounds to a double zero; outside the double's
  // normal range the bits of the short sum do not decide the rounding.
  if (x < -746) return 0;
  if (!(x > -708 && x < 709)) return static_cast<double>(CorrectExp(x));
  const Real k = real::nearbyint(x / Ln2.Hi);
  const Wide kLn2 = Add(TwoProduct(k, Ln2.Hi), Wide{k * Ln2.Lo, 0});
  const Wide r = Add(Wide{x, 0}, Negate(kLn2));
  // A plain long double series, a few units in the last place from the true
  // value; the double it rounds to is the true one unless the eleven bits
  // below a double's 53 lie close to a half-way point.
  static const ExpCoefficients c;
  Real sum = c.Term[ExpCoefficients::Terms - 1];
  for (int n = ExpCoefficients::Terms - 2; n >= 0; --n) sum = sum * r.Hi + c.Term[n];
  sum += sum * r.Lo;
  int exponent = 0;
  const Real fraction = real::frexp(sum, &exponent);
  const auto bits = static_cast<unsigned long long>(real::ldexp(fraction, 64));
  const long long below = static_cast<long long>(bits & 0x7FF) - 0x400;
  if (below > ShortSumBand || below < -ShortSumBand) return static_cast<double>(real::ldexp(sum, static_cast<int>(k)));
  return static_cast<double>(CorrectExp(x));
}

namespace {

// a / b, from the remainder a - q b of the first quotient q.
Wide Divide(Wide a, Wide b) {
  const Real q = a.Hi / b.Hi;
  const Wide r = Add(a, Negate(Multiply(Wide{q, 0}, b)));
  return QuickTwoSum(q, r.Hi / b.Hi);
}

// 1/(2n + 1) for the series of atanh.
struct LogCoefficients {
  static constexpr int Terms = 27;
  LogCoefficients() {
    for (int n = 0; n <= Terms; ++n) Term[n] = Divide(Wide{1, 0}, Real(2 * n + 1));
  }
  Wide Term[Terms + 1];
};

// ln m for m in [sqrt(1/2), sqrt(2)): 2 atanh s with s = (m - 1) / (m + 1),
// |s| < 0.172, whose series in s^2 is below 2^-130 after 27 terms.
Wide LogReduced(Real m) {
  const Wide s = Divide(Wide{m - 1, 0}, TwoSum(m, 1));
  const Wide s2 = Multiply(s, s);
  static const LogCoefficients c;
  Wide sum = c.Term[LogCoefficients::Terms];
  for (int n = LogCoefficients::Terms - 1; n >= 0; --n) sum = Add(c.Term[n], Multiply(s2, sum));
  const Wide half = Multiply(s, sum);
  return {2 * half.Hi, 2 * half.Lo};
}

}  // namespace

Real LogAsX87(Real x) {
  if (real::isnan(x)) return x + x;
  if (x == 0) return -std::numeric_limits<Real>::infinity();
  if (x < 0) return std::numeric_limits<Real>::infinity() - std::numeric_limits<Real>::infinity();
  if (!real::isfinite(x)) return x;
  if (x == 1) return 0;
  int exponent = 0;
  Real m = real::frexp(x, &exponent);
  constexpr Real RootHalf = 0xb504f333f9de6484p-64L;
  if (m < RootHalf) {
    m = 2 * m;
    --exponent;
  }
  // ln2' log2 x = e ln2' + ln m (ln2' / ln 2), and ln2' / ln 2 = 1 + d with
  // d = (ln2' - ln 2) / ln 2 = -Ln2.Lo / ln 2, near -2^-66.
  const Wide ln = LogReduced(m);
  const Real d = -Ln2.Lo / Ln2.Hi;
  const Wide scaled = Add(ln, Wide{ln.Hi * d, 0});
  const Wide whole = TwoProduct(Real(exponent), Ln2.Hi);
  const Wide sum = Add(whole, scaled);
  return sum.Hi + sum.Lo;
}

Real CorrectSin(Real x) { return SineOfQuarterTurns(x, 0); }

Real CorrectCos(Real x) { return SineOfQuarterTurns(x, 1); }

}  // namespace lumivex
