// Lumivex: the scene scanner, fed from strings.
#include "scene/scanner.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <ostream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "platform/fatal_error.h"
#include "platform/files.h"
#include "scene/tokens.h"
#include "shared_cases.h"
#include "test_support.h"

namespace lumivex {
namespace {

// The count and character form is needed: built from a literal, the string would end at the NUL
// and be empty.
const std::string Nul(1, '\0');
// As a string of its own it can be followed by a digit. Written in one literal, a 3 after \x1a
// would be taken as part of the hexadecimal escape.
const std::string CtrlZ = "\x1a";

// The codes as the scene language numbers them, written out here so that a
// renumbered enum shows up as a wrong name.
std::string CodeName(int code) {
  static const std::map<int, std::string> names = {
      {257, "VIEWPOINT"},  {258, "FROM"},   {259, "AT"},         {260, "UP"},      {261, "ANGLE"},  {262, "ASPECT"},
      {263, "RESOLUTION"}, {264, "LIGHT"},  {265, "BACKGROUND"}, {266, "SURFACE"}, {267, "SPHERE"}, {268, "PLANE"},
      {269, "QUADRIC"},    {270, "NUMBER"}, {271, "IDENT"},      {272, "LBRACE"},  {273, "RBRACE"}};
  const auto found = names.find(code);
  if (found != names.end()) return found->second;
  // A comma, for example, comes out as #44. The named codes start at 257, above every single byte,
  // so the two kinds can't collide.
  return "#" + std::to_string(code);  // a single character's own code
}

struct Token {
  int Code;
  std::string Text;
  // This is yylineno just after the token was returned.
  std::int64_t Line;
};

struct ScanResult {
  std::vector<Token> Tokens;  // up to, not including, the end of input
  // It stays -1 if the end of the input was never reached, which no real line number equals.
  std::int64_t EndLine = -1;  // yylineno when 0 came back
};

// Scans the whole text. At the end of the input the text must be empty.
ScanResult ScanAll(const std::string& text) {
  Scanner scanner(text);
  scanner.FileName = "scene.txt";
  ScanResult result;
  // The bound makes a scanner that never reports the end fail the test instead of hanging it. The
  // longest inputs given to it here have a few hundred characters, far below 10000 tokens.
  for (int guard = 0; guard < 10000; ++guard) {
    const int code = scanner.yylex();
    if (code == END_OF_INPUT) {
      EXPECT_EQ(scanner.yytext, "") << "yytext at the end of the input";
      result.EndLine = scanner.yylineno;
      return result;
    }
    // The text is copied at once, because the next yylex call replaces yytext.
    result.Tokens.push_back({code, scanner.yytext, scanner.yylineno});
  }
  ADD_FAILURE() << "no end of input";
  return result;
}

// "NAME(text) NAME(text) ..."; with lines, each followed by "@line".
std::string Describe(const ScanResult& scan, bool with_lines) {
  std::string out;
  for (const Token& t : scan.Tokens) {
    if (!out.empty()) out += ' ';
    out += CodeName(t.Code) + "(" + t.Text + ")";
    // The text "1\n2" gives "NUMBER(1)@1 NUMBER(2)@2" with lines and "NUMBER(1) NUMBER(2)"
    // without.
    if (with_lines) out += "@" + std::to_string(t.Line);
  }
  return out;
}

// The text of the fatal error that scanning the text ends with, or "" if none.
std::string ScanFailure(const std::string& text, int* status = nullptr) {
  try {
    ScanAll(text);
  } catch (const FatalError& error) {
    // The status is written only when an error was caught, so callers start it at -1 to tell that
    // apart from a real status.
    if (status != nullptr) *status = error.Status;
    return error.Text;
  }
  return "";
}

// ---------------------------------------------------------------------------
// Which token each text gives.

struct TokenCase {
  const char* Name;
  std::string Input;
  // This is the output of Describe without lines; a character with no name of its own appears as #
  // and its code.
  std::string Expected;
  friend void PrintTo(const TokenCase& c, std::ostream* os) { *os << c.Name; }
};

class ScannerTokenTest : public ::testing::TestWithParam<TokenCase> {};

TEST_P(ScannerTokenTest, GivesTokens) {
  EXPECT_EQ(Describe(ScanAll(GetParam().Input), false), GetParam().Expected) << "input: " << GetParam().Input;
}

// The longest match wins: 1e5 is a number, but 1e5x is longer as a word and becomes an IDENT. At
// equal length the number or keyword goes first, so 007 is a NUMBER and sphere a SPHERE. An
// exponent counts only with digits, so 1e+ is the word 1e and then a plus. A minus belongs to the
// number right after it, even in 1-2. Bytes above 127 come back as positive codes, such as 233. A
// comment can't run across a NUL, which leaves the # and the word as tokens.
const TokenCase TokenCases[] = {
    {"Keywords", "viewpoint from at up angle aspect resolution light background surface sphere plane quadric",
     "VIEWPOINT(viewpoint) FROM(from) AT(at) UP(up) ANGLE(angle) ASPECT(aspect) "
     "RESOLUTION(resolution) LIGHT(light) BACKGROUND(background) SURFACE(surface) "
     "SPHERE(sphere) PLANE(plane) QUADRIC(quadric)"},
    {"Abbreviations", "v l b f s p q", "VIEWPOINT(v) LIGHT(l) BACKGROUND(b) SURFACE(f) SPHERE(s) PLANE(p) QUADRIC(q)"},
    {"WordsThatAreNotKeywords", "Sphere spheres sphere1 vi SPHERE fr a u x _",
     "IDENT(Sphere) IDENT(spheres) IDENT(sphere1) IDENT(vi) IDENT(SPHERE) IDENT(fr) "
     "IDENT(a) IDENT(u) IDENT(x) IDENT(_)"},
    {"BracesAreTheirOwnTokens", "{}viewpoint{sphere}",
     "LBRACE({) RBRACE(}) VIEWPOINT(viewpoint) LBRACE({) SPHERE(sphere) RBRACE(})"},
    {"NumberForms", "12 -5 1e5 1e+5 1.5e3 -0.25E-2 007 1E-5",
     "NUMBER(12) NUMBER(-5) NUMBER(1e5) NUMBER(1e+5) NUMBER(1.5e3) NUMBER(-0.25E-2) "
     "NUMBER(007) NUMBER(1E-5)"},
    {"DigitWordsAreIdents", "1e 1abc 9_ _x 1e5x", "IDENT(1e) IDENT(1abc) IDENT(9_) IDENT(_x) IDENT(1e5x)"},
    {"ExponentSignWithoutDigits", "1e+", "IDENT(1e) #43(+)"},
    {"MinusThenBlank", "- 5", "#45(-) NUMBER(5)"},
    {"PlusIsNoSign", "+5", "#43(+) NUMBER(5)"},
    {"LeadingPoint", ".5", "#46(.) NUMBER(5)"},
    {"TrailingPoint", "1.", "NUMBER(1) #46(.)"},
    {"PointBeforeExponent", "1.e5", "NUMBER(1) #46(.) IDENT(e5)"},
    {"TwoPoints", "1.5.5", "NUMBER(1.5) #46(.) NUMBER(5)"},
    {"MinusBeginsTheNextNumber", "1-2 --5", "NUMBER(1) NUMBER(-2) #45(-) NUMBER(-5)"},
    {"NumberThenLetters", "-5x", "NUMBER(-5) IDENT(x)"},
    {"Commas", "1,2", "NUMBER(1) #44(,) NUMBER(2)"},
    {"BraceAfterNumber", "12}", "NUMBER(12) RBRACE(})"},
    {"TabsSkippedFormFeedReturned", "\t12\t\f 3", "NUMBER(12) #12(\f) NUMBER(3)"},
    {"ControlAndHighBytes", "\x01 \xE9", "#1(\x01) #233(\xE9)"},
    {"CommentAfterTokens", "a#b c\nd", "IDENT(a) IDENT(d)"},
    {"NulInsideCommentLeavesTheHash", "# abc" + Nul + "\n5", "#35(#) IDENT(abc)"},
};

INSTANTIATE_TEST_SUITE_P(Table, ScannerTokenTest, ::testing::ValuesIn(TokenCases), testing::CaseName);

// ---------------------------------------------------------------------------
// Lines: how they end, where the input ends, the line of each token.

struct LineCase {
  const char* Name;
  std::string Input;
  std::string Expected;  // tokens with their lines
  // It is checked apart from the tokens because lines of blanks or comments at the end count but
  // leave no token behind.
  std::int64_t EndLine;  // yylineno at the end of the input
  friend void PrintTo(const LineCase& c, std::ostream* os) { *os << c.Name; }
};

class ScannerLineTest : public ::testing::TestWithParam<LineCase> {};

TEST_P(ScannerLineTest, CountsLines) {
  const ScanResult scan = ScanAll(GetParam().Input);
  EXPECT_EQ(Describe(scan, true), GetParam().Expected);
  EXPECT_EQ(scan.EndLine, GetParam().EndLine);
}

// A line of `length` characters: `head`, blanks, then `tail` at its end.
std::string LongLine(const std::string& head, size_t length, const std::string& tail) {
  // The length must be at least that of head and tail together, since the unsigned subtraction
  // would wrap otherwise. LongLine("1", 255, Nul) is a 1, 253 blanks and the NUL as character 255.
  return head + std::string(length - head.size() - tail.size(), ' ') + tail;
}

const LineCase LineCases[] = {
    {"EmptyFile", "", "", 0},
    {"BlankLinesAndComments", "\n# one\n   \n\t# two\n", "", 4},
    {"CommentOnLastLineWithoutLineEnd", "1\n# last", "NUMBER(1)@1", 2},
    {"CommentThenTokenOnNextLine", "# c\n5", "NUMBER(5)@2", 2},
    {"TokenBeforeLineEnd", "12\n}", "NUMBER(12)@1 RBRACE(})@2", 2},
    {"LoneLineFeeds", "1\n2\n\n3", "NUMBER(1)@1 NUMBER(2)@2 NUMBER(3)@4", 4},
    {"CarriageReturnsOnly", "1\r2\r\r3", "NUMBER(1)@1 NUMBER(2)@2 NUMBER(3)@4", 4},
    {"CrLfIsOneLineEnd", "1\r\n2\r\n", "NUMBER(1)@1 NUMBER(2)@2", 2},
    {"LfCrIsTwoLineEnds", "1\n\r2", "NUMBER(1)@1 NUMBER(2)@3", 3},
    {"CrCrLf", "1\r\r\n2", "NUMBER(1)@1 NUMBER(2)@3", 3},
    {"NulEndsTheInput", "1 2" + Nul + " 3\n4", "NUMBER(1)@1 NUMBER(2)@1", 1},
    {"NulRightAfterNumber", "12" + Nul + "3", "NUMBER(12)@1", 1},
    {"NulOnSecondLine", "1\n" + Nul + "\n2", "NUMBER(1)@1", 2},
    // Only a NUL within the first 255 characters is kept and ends the input.
    {"NulAs255thCharacterEndsTheInput", LongLine("1", 255, Nul) + "\n2", "NUMBER(1)@1", 1},
    {"NulInSkippedPartOfLongLine", LongLine("1", 256, Nul) + "\n2", "NUMBER(1)@1 NUMBER(2)@2", 2},
    {"CtrlZEndsTheInput", "1\n2" + CtrlZ + "3\n4", "NUMBER(1)@1 NUMBER(2)@2", 2},
    {"CtrlZAfterLineEndAddsNoLine", "1\n" + CtrlZ + "\n2", "NUMBER(1)@1", 1},
    {"CtrlZAfterCrLfAddsNoLine", "1\r\n" + CtrlZ, "NUMBER(1)@1", 1},
    {"CtrlZFirst", CtrlZ + "1", "", 0},
    {"CtrlZInSkippedPartOfLongLine", LongLine("1", 280, CtrlZ) + "\n2", "NUMBER(1)@1", 1},
    {"LongLineTakesFirst255", LongLine("1", 255, "2") + std::string(45, '3') + "\n4",
     "NUMBER(1)@1 NUMBER(2)@1 NUMBER(4)@2", 2},
    {"CommentAfterBlanksOn255Line", LongLine("  #", 255, "x") + "\n5", "NUMBER(5)@2", 2},
    {"Comment254", "#" + std::string(253, 'x') + "\n5", "NUMBER(5)@2", 2},
    {"Word254", std::string(254, 'a') + "}", "IDENT(" + std::string(254, 'a') + ")@1 RBRACE(})@1", 1},
};

INSTANTIATE_TEST_SUITE_P(Table, ScannerLineTest, ::testing::ValuesIn(LineCases), testing::CaseName);

// ---------------------------------------------------------------------------
// A match still open after 255 characters stops the run.

struct OverflowCase {
  const char* Name;
  // The longest match that passes has 254 characters, as the cases Comment254 and Word254 show;
  // each input here has one that reaches 255.
  std::string Input;
  friend void PrintTo(const OverflowCase& c, std::ostream* os) { *os << c.Name; }
};

class ScannerOverflowTest : public ::testing::TestWithParam<OverflowCase> {};

TEST_P(ScannerOverflowTest, StopsWithYytextOverflow) {
  int status = -1;
  // This message has no file name or line in front, unlike the errors of the range cases below.
  EXPECT_EQ(ScanFailure(GetParam().Input, &status), "LexLib: yytext overflow\n");
  EXPECT_EQ(status, 1);
}

// Comment255 is a # and 254 letters, one more than the comment that still passes. The end of the
// input right after the match does not save it. Longer lines are cut to 255 characters first, so a
// word of 300 letters fails in the same way.
const OverflowCase OverflowCases[] = {
    {"Comment255", "#" + std::string(254, 'x') + "\n5"},
    {"Comment255AtEndOfFile", "#" + std::string(254, 'x')},
    {"CommentLineOf300", "#" + std::string(299, 'x') + "\n"},
    {"Word255", "1\n" + std::string(255, 'a') + "\n"},
    {"Number255", std::string(255, '7')},
    {"WordCutFromLongerLine", std::string(300, 'a') + "\n"},
};

INSTANTIATE_TEST_SUITE_P(Table, ScannerOverflowTest, ::testing::ValuesIn(OverflowCases), testing::CaseName);

// ---------------------------------------------------------------------------
// NUMBER values.

struct ValueCase {
  const char* Name;
  std::string Input;
  double Expected;
  friend void PrintTo(const ValueCase& c, std::ostream* os) { *os << c.Name; }
};

class ScannerValueTest : public ::testing::TestWithParam<ValueCase> {};

TEST_P(ScannerValueTest, GivesNearestDouble) {
  Scanner scanner(GetParam().Input);
  ASSERT_EQ(scanner.yylex(), NUMBER);
  // == takes 0 and -0 as equal; the NumberValue tests further down compare the bits and so tell
  // them apart.
  EXPECT_EQ(scanner.yylval.x, GetParam().Expected) << std::hexfloat << scanner.yylval.x;
  EXPECT_EQ(scanner.yylex(), END_OF_INPUT);
}

// Numbers too small are no error, they round. Half of the least subnormal is about 2.47e-324, so
// 3e-324 gives that subnormal and 2e-324 gives zero. 1.7976931348623158e308 is slightly above the
// largest finite double but nearer to it than to the next step, so it rounds down and is accepted.
const ValueCase ValueCases[] = {
    {"Integer", "12", 12.0},
    {"Negative", "-5", -5.0},
    {"Tenth", "0.1", 0x1.999999999999ap-4},
    {"NegativeExponent", "-0.25E-2", -0x1.47ae147ae147bp-9},
    {"FractionAndExponent", "1.5e3", 1500.0},
    {"ManyDigits", "123456789012345678901234567890", 0x1.8ee90ff6c373ep+96},
    {"LargestFinite", "1.7976931348623158e308", 0x1.fffffffffffffp+1023},
    {"Subnormal", "2.5e-320", 0x0.00000000013c4p-1022},
    {"SmallestSubnormal", "3e-324", 0x0.0000000000001p-1022},
    {"BelowHalfSmallestGivesZero", "2e-324", 0.0},
    {"FarBelowGivesZero", "1e-400", 0.0},
};

INSTANTIATE_TEST_SUITE_P(Table, ScannerValueTest, ::testing::ValuesIn(ValueCases), testing::CaseName);

struct RangeCase {
  const char* Name;
  std::string Input;
  // The line end is part of the text here, because ScanFailure returns the error unshortened.
  std::string Expected;
  friend void PrintTo(const RangeCase& c, std::ostream* os) { *os << c.Name; }
};

class ScannerRangeTest : public ::testing::TestWithParam<RangeCase> {};

TEST_P(ScannerRangeTest, RejectsNumberBeyondDoubleRange) {
  int status = -1;
  EXPECT_EQ(ScanFailure(GetParam().Input, &status), GetParam().Expected);
  EXPECT_EQ(status, 1);
}

// 1.7976931348623159e308 lies past the halfway point above the largest finite double and would
// round to infinity, so it is refused, although the same digits ending in 8 pass. The message
// gives the text as written, with its sign and its capital E.
const RangeCase RangeCases[] = {
    {"Huge", "1e400", "scene.txt: 1: number out of range at or before '1e400'.\n"},
    {"HugeNegative", "-1e400", "scene.txt: 1: number out of range at or before '-1e400'.\n"},
    {"JustAboveLargest", "1.7976931348623159e308",
     "scene.txt: 1: number out of range at or before '1.7976931348623159e308'.\n"},
    {"OnLaterLineAfterTokens", "1 2\n{ 1E999 }", "scene.txt: 2: number out of range at or before '1E999'.\n"},
};

INSTANTIATE_TEST_SUITE_P(Table, ScannerRangeTest, ::testing::ValuesIn(RangeCases), testing::CaseName);

TEST(ScannerTest, OtherTokensKeepTheLastNumber) {
  Scanner scanner("5 x { , 7");
  ASSERT_EQ(scanner.yylex(), NUMBER);
  EXPECT_EQ(scanner.yylex(), IDENT);
  EXPECT_EQ(scanner.yylex(), LBRACE);
  EXPECT_EQ(scanner.yylex(), ',');
  // The word, the brace and the comma must all leave yylval alone, so it still holds the 5 read
  // four tokens ago.
  EXPECT_EQ(scanner.yylval.x, 5.0);
  EXPECT_EQ(scanner.yylex(), NUMBER);
  EXPECT_EQ(scanner.yylval.x, 7.0);
}

// NumberValue against strtod, bit for bit (the sign of a zero too), over
// texts of the NUMBER syntax: the halfway points between neighbouring
// doubles and their neighbours, subnormals, the edges of the range, and
// random digit strings up to the longest text a token can have.
bool SameDouble(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

void ExpectAsStrtod(const std::string& text) {
  // strtod returns an infinity for 1e309 and a signed zero for -1e-400, so NumberValue must return
  // these too and not fail; the range error is raised outside it.
  const double expected = std::strtod(text.c_str(), nullptr);
  const double actual = NumberValue(text);
  // In a helper, ASSERT returns only from the helper. The calling loop goes on, so several texts
  // can be reported in one run.
  ASSERT_TRUE(SameDouble(actual, expected)) << text << ": " << actual << " against " << expected;
}

TEST(NumberValueTest, TrickyTextsAsStrtod) {
  // 9007199254740993 is 2^53 + 1, halfway between two doubles, and goes to the even one,
  // 9007199254740992. With a 1 far behind the point it is above halfway and must give
  // 9007199254740994, so no digit may be dropped unseen. Likewise 2.4703282292062327e-324 is just
  // under half of the least subnormal and gives zero, while the text ending in 8 is just over it.
  const char* texts[] = {
      "0",
      "-0",
      "0.0",
      "-0.0",
      "0e0",
      "-0E-0",
      "000000000000000000000001",
      "1e-400",
      "-1e-400",
      "4.9406564584124654e-324",
      "2.4703282292062327e-324",
      "2.4703282292062328e-324",
      "2."
      "4703282292062327208828439643411068618252990130716238221279284125033775363510437593264991818081799618989828234772"
      "2858865463328355177969898199387398005390939063150356595155702263922908583924491051844359318028499365361525003193"
      "7045767824921936562366986365848075700158576926990370631192827955855133292783433840935197801553124659726357957462"
      "2766465272827220056374006485499977096599470454020828166226237857393450736339007967761930577506740176324673600968"
      "9513405355374585166611342237666786041621596804619144672918403005300575308490487653917113865916462395249126236538"
      "8187963623937328042389101867234849766823508986338858792562830275599565752445550725518931369083625477918694866799"
      "4968324049705821028513185451396213837722826145437693412532098591327667236328125e-324",
      "2.2250738585072011e-308",
      "2.2250738585072014e-308",
      "2.2250738585072012e-308",
      "1.7976931348623157e308",
      "1.7976931348623158e308",
      "1.7976931348623159e308",
      "1.797693134862315807e308",
      "1.797693134862315808e308",
      "1e308",
      "1e309",
      "-1e309",
      "1E999",
      "9007199254740993",
      "9007199254740992.5",
      "9007199254740993.0000000000000000001",
      "0.1",
      "0.30000000000000004",
      "123456789012345678901234567890",
      "1e+0",
      "1e-0",
      "1e00000000308",
      "7.2057594037927933e16",
      "5e-324",
      "3e-324",
      "2e-324",
      "1e-323",
  };
  for (const char* text : texts) ExpectAsStrtod(text);
  // These have 254 characters, the most a token can hold: one is all significant digits, the other
  // a zero with 252 places.
  ExpectAsStrtod(std::string(254, '9'));
  ExpectAsStrtod("0." + std::string(252, '0'));
  // The last digit stands behind 200 zeros, so the parser has to count places far past those a
  // double can hold.
  ExpectAsStrtod("1." + std::string(200, '0') + "1e-10");
}

TEST(NumberValueTest, HalfwayPointsAsStrtod) {
  // The fixed seed gives the same sequence on every run, so a failing text can be found again.
  std::mt19937_64 random(3);
  char text[128];
  for (int i = 0; i < 20000; ++i) {
    std::uint64_t bits = random();
    double d;
    // Random bits taken as a double spread the values over all exponents, which random decimal
    // numbers would not. Infinities and NaNs have no NUMBER text and are skipped.
    std::memcpy(&d, &bits, sizeof d);
    if (!std::isfinite(d)) continue;
    d = std::fabs(d);
    // 1e308 * 10 overflows to infinity, which serves only as the upward direction for nextafter.
    const double next = std::nextafter(d, 1e308 * 10);
    // The midpoint is exact in long double; written with 40 digits, then
    // the same text cut to fewer digits, it lies on either side of it too.
    const long double middle = (static_cast<long double>(d) + next) / 2;
    std::snprintf(text, sizeof text, "%.40Le", middle);
    ExpectAsStrtod(text);
    std::snprintf(text, sizeof text, "%.17Le", middle);
    ExpectAsStrtod(text);
    // Seventeen significant digits are enough to identify d itself, so this text must give d back.
    std::snprintf(text, sizeof text, "%.16e", d);
    ExpectAsStrtod(text);
    // Written without an exponent, a large value has more digits than fit, and snprintf keeps the
    // first 127 characters. Both functions then read the same shorter number, so the comparison
    // still holds. Tiny values come out as -0.000 and so on, and their zero must keep its sign.
    std::snprintf(text, sizeof text, "-%.20Lf", middle);
    if (std::strlen(text) < 255 && std::strchr(text, 'i') == nullptr) ExpectAsStrtod(text);
  }
}

TEST(NumberValueTest, RandomTextsAsStrtod) {
  std::mt19937_64 random(5);
  // Leading zeros are allowed, as the NUMBER syntax allows them.
  const auto digits = [&](size_t n) {
    std::string d;
    for (size_t i = 0; i < n; ++i) d.push_back(static_cast<char>('0' + random() % 10));
    return d;
  };
  for (int i = 0; i < 20000; ++i) {
    std::string text = random() % 2 ? "-" : "";
    // There are 1 to 20 digits, or up to 120 about once in eight times. The compiler may choose
    // which of the two random calls runs first, so the texts can differ between compilers despite
    // the fixed seed.
    text += digits(1 + random() % (random() % 8 == 0 ? 120 : 20));
    if (random() % 2) text += "." + digits(1 + random() % 30);
    if (random() % 2) {
      text += random() % 2 ? "e" : "E";
      if (random() % 2) text += random() % 2 ? "-" : "+";
      // Exponents go up to 999 in both directions, so overflow to infinity and underflow to zero
      // both occur.
      text += digits(1 + random() % 3);
    }
    // The longest text built above has 157 characters: a sign, 120 digits, a point with 30 more,
    // and e with a sign and three digits.
    ExpectAsStrtod(text.substr(0, Scanner::MaxText - 1));
  }
}

// ---------------------------------------------------------------------------
// The usual tokens are read straight off the line; the automaton decides the
// rest. The two ways must give the same tokens, texts, values, line numbers
// and errors on every input.

// Everything one way of scanning gives for a text, written out.
std::string Transcript(Scanner& scanner) {
  std::string out;
  try {
    for (;;) {
      const int code = scanner.yylex();
      char value[32];
      // %a writes the exact bits of the double, the sign of a zero included. The value is written
      // for every token, so a way of scanning that touched yylval on a word or a brace would show.
      std::snprintf(value, sizeof value, "%a", scanner.yylval.x);
      out += std::to_string(code) + "[" + scanner.yytext + "]" + value + "@" + std::to_string(scanner.yylineno) + " " +
             std::to_string(scanner.yyleng()) + "\n";
      // The loop ends after the line for the end of the input is written, so its line number and
      // empty text are compared too.
      if (code == END_OF_INPUT) break;
    }
  } catch (const FatalError& error) {
    // The tokens before the error stay in the transcript, so both ways must fail at the same token
    // and not merely with the same message.
    out += "error " + std::to_string(error.Status) + ": " + error.Text;
  }
  return out;
}

std::string Transcript(const std::string& text, bool plain) {
  Scanner scanner(text);
  scanner.FileName = "scene.txt";
  // The switch is made before the first yylex call, so the whole text goes through the automaton.
  if (plain) scanner.UsePlainScanOnly();
  return Transcript(scanner);
}

// The same text read from a file, through the file's buffer.
std::string FileTranscript(const std::string& text) {
  testing::TempDir dir;
  dir.Write("scene.txt", text);
  // The scanner gets only the address of the file, so the file is declared before it and outlives
  // it.
  InputFile file;
  EXPECT_TRUE(file.Open(dir.File("scene.txt")));
  Scanner scanner;
  // The name is the same as for a text in memory, or the error messages would differ where the
  // scanning does not.
  scanner.FileName = "scene.txt";
  scanner.BindFile(&file);
  return Transcript(scanner);
}

void ExpectBothWaysAlike(const std::string& text) {
  // Only the size is added to the message, as the two transcripts that googletest prints already
  // show the tokens.
  ASSERT_EQ(Transcript(text, false), Transcript(text, true)) << "input of " << text.size() << " bytes";
}

TEST(ScannerWaysTest, SceneFilesAlike) {
  // The folders are searched without their subfolders, and a missing folder throws and so fails
  // the test.
  for (const char* folder : {"/scenes", "/bench"})
    for (const auto& entry : std::filesystem::directory_iterator(std::string(LUMIVEX_SOURCE_DIR) + folder))
      if (entry.path().extension() == ".scn") {
        // Binary mode hands over CR LF and Ctrl-Z unchanged on every platform, and these are among
        // the things the two ways could treat differently.
        std::ifstream in(entry.path(), std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        ExpectBothWaysAlike(text.str());
      }
}

TEST(ScannerWaysTest, RandomTextsAlike) {
  // The pieces are joined with nothing between them, so neighbours fuse into near misses: v and 1e
  // become the word v1e, and 1. and 5 become the number 1.5. Blanks and line ends are pieces like
  // the others.
  const std::vector<std::string> pieces = {
      "viewpoint", "v",          "from",       "at",      "up",    "angle",  "aspect", "resolution", "l",     "light",
      "b",         "background", "f",          "surface", "s",     "sphere", "p",      "plane",      "q",     "quadric",
      "sph",       "spheres",    "viewpoints", "_x",      "a1",    "{",      "}",      "0",          "-0",    "12",
      "-5",        "1.5",        "1.",         "1.e5",    ".5",    "1e",     "1e+",    "1e-3",       "1E+07", "-",
      "--1",       "007",        "3x",         "1e5x",    "1.5.5", "1e5e5",  "#",      "# note",     "#x\n",  " ",
      "  ",        "\t",         "\n",         "\r\n",    "\r",    "\x1a",   Nul,      "\xff",       "\x80",  ",",
      "+",         ".",          "e",          "E",       "1e400", "-1e-400"};
  std::mt19937_64 random(9);
  for (int i = 0; i < 4000; ++i) {
    std::string text;
    // The count is 0 to 59, so an empty text is tried as well.
    const int count = static_cast<int>(random() % 60);
    for (int k = 0; k < count; ++k) {
      if (random() % 40 == 0) {
        // A long run: lines and matches near the 255-character limits.
        const std::string run(1, "a7# -x"[random() % 6]);
        // A run has 240 to 269 copies of one character, which puts its end on either side of the
        // 255 limit.
        for (size_t n = 240 + random() % 30; n > 0; --n) text += run;
      } else {
        text += pieces[random() % pieces.size()];
      }
    }
    ExpectBothWaysAlike(text);
  }
}

// A file comes through a buffer of 64 KiB: line ends (CR LF split between
// two reads among them), long lines, a NUL and a Ctrl-Z on either side of a
// refill give what the same text in memory gives.
TEST(ScannerWaysTest, FileAndTextAlike) {
  const std::vector<std::string> pieces = {"1", "22", "-3.5", "abc", "{", "}", " ", "  ", "# note", "1e5"};
  const std::vector<std::string> ends = {"\n", "\r\n", "\r", "\n\r"};
  std::mt19937_64 random(13);
  std::string lines;
  // 140000 bytes reach past two full buffers (131072), so the text crosses two refills.
  while (lines.size() < 140000) {
    // About one line in twelve aims at 240 to 299 characters, so that some are cut at 255; the
    // others stay short and give many line ends.
    const size_t length = random() % 12 == 0 ? 240 + random() % 60 : random() % 40;
    std::string line;
    while (line.size() < length) line += pieces[random() % pieces.size()] + " ";
    lines += line + ends[random() % ends.size()];
  }
  // Each step puts one more blank in front, which moves every byte by one against the buffer
  // edges, so different bytes of the same text fall on an edge in turn.
  for (int shift = 0; shift < 16; ++shift) {
    std::string text = std::string(static_cast<size_t>(shift), ' ') + lines;
    const auto at = [&](int offset) -> char& { return text[static_cast<size_t>(offset)]; };
    // Shifts 1, 5, 9 and 13 put the NUL at offsets 65535 to 65538: the last byte of the first
    // buffer and the first three of the second.
    if (shift % 4 == 1) at(65536 - 1 + shift / 4) = '\0';
    // Shifts 3, 7, 11 and 15 put the Ctrl-Z at offsets 131070 to 131073, two on each side of the
    // second edge. Even shifts get neither, so those texts are read to their end.
    if (shift % 4 == 3) at(2 * 65536 + shift / 4 - 2) = '\x1a';
    ASSERT_EQ(FileTranscript(text), Transcript(text, false)) << "shift " << shift;
  }
}

TEST(ScannerWaysTest, LongLinesAlike) {
  // With the start in front, the lines have 250 to 260 characters. After a #, for example, 253
  // more make a comment of 254 that passes, and 254 more make one of 255 that stops the run.
  for (size_t n = 250; n <= 258; ++n)
    for (const std::string start : {"", "#", "1 ", "-", "1.", "x"})
      for (const char fill : {'a', '7', ' ', '#', '-'}) {
        ExpectBothWaysAlike(start + std::string(n, fill) + "\n5");
        // Here the run meets the end of the input instead of a line end, so nothing after it
        // closes the match.
        ExpectBothWaysAlike(start + std::string(n, fill));
        // Here the long line is the second one and ends in CR LF, so the line counts after it are
        // compared as well, provided the run gets that far.
        ExpectBothWaysAlike("1 2\n" + start + std::string(n, fill) + "\r\n{");
      }
}

}  // namespace
}  // namespace lumivex
