// Lumivex: the scene scanner.
//
// The rule table, in priority order (a lower number wins a tie):
//   1  [ \t\n]                                      skip
//   2  "#".*$   (the newline is looked at, not taken) skip
//   3  "v"  4 "viewpoint"                           VIEWPOINT
//   5  "from"  6 "at"  7 "up"  8 "angle"  9 "aspect"  10 "resolution"
//   11 "l"  12 "light"                              LIGHT
//   13 "b"  14 "background"                         BACKGROUND
//   15 "f"  16 "surface"                            SURFACE
//   17 "s"  18 "sphere"                             SPHERE
//   19 "p"  20 "plane"                              PLANE
//   21 "q"  22 "quadric"                            QUADRIC
//   23 "{"  LBRACE      24 "}"  RBRACE
//   25 -?[0-9]+(\.[0-9]+)?([Ee][+-]?[0-9]+)?        NUMBER
//   26 [0-9A-Za-z_]+                                IDENT
//   27 any character but newline and NUL            the character's code
//
// The automaton is kept as the live state of each pattern group: the
// keyword text, the word pattern, the number pattern and the comment.
#include "scene/scanner.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/fatal_error.h"
#include "scene/tokens.h"

namespace lumivex {
namespace {

constexpr char CtrlZ = 0x1A;

// A byte at which reading a line must look at what it is.
bool EndsOrStops(char c) { return c == '\n' || c == '\r' || c == CtrlZ || c == 0; }

struct Keyword {
  std::string_view text;
  int rule;
  int token;
};

// ORDER RESERVED: rules 3 to 24 as numbered in the table above.
constexpr Keyword Keywords[] = {
    {"v", 3, VIEWPOINT}, {"viewpoint", 4, VIEWPOINT}, {"from", 5, FROM},     {"at", 6, AT},
    {"up", 7, UP},       {"angle", 8, ANGLE},         {"aspect", 9, ASPECT}, {"resolution", 10, RESOLUTION},
    {"l", 11, LIGHT},    {"light", 12, LIGHT},        {"b", 13, BACKGROUND}, {"background", 14, BACKGROUND},
    {"f", 15, SURFACE},  {"surface", 16, SURFACE},    {"s", 17, SPHERE},     {"sphere", 18, SPHERE},
    {"p", 19, PLANE},    {"plane", 20, PLANE},        {"q", 21, QUADRIC},    {"quadric", 22, QUADRIC},
    {"{", 23, LBRACE},   {"}", 24, RBRACE},
};
constexpr int KeywordCount = sizeof Keywords / sizeof Keywords[0];
static_assert(KeywordCount == 22, "rules 3 to 24");
constexpr int FirstKeywordRule = 3;
constexpr bool KeywordsInRuleOrder() {
  for (int k = 0; k < KeywordCount; ++k)
    if (Keywords[k].rule != FirstKeywordRule + k) return false;
  return true;
}
static_assert(KeywordsInRuleOrder(), "Keywords[k] is rule 3 + k");
constexpr size_t LongestKeyword = 10;

// The keyword automaton as sets of keywords (bit k: Keywords[k]): those with
// character c at position i, those of exactly length n, those longer than n.
struct KeywordTables {
  std::uint32_t withChar[LongestKeyword][256] = {};
  std::uint32_t ofLength[LongestKeyword + 1] = {};
  std::uint32_t longerThan[LongestKeyword + 1] = {};

  KeywordTables() {
    for (int k = 0; k < KeywordCount; ++k) {
      const std::string_view text = Keywords[k].text;
      for (size_t i = 0; i < text.size(); ++i) withChar[i][static_cast<unsigned char>(text[i])] |= 1u << k;
      ofLength[text.size()] |= 1u << k;
      for (size_t n = 0; n < text.size(); ++n) longerThan[n] |= 1u << k;
    }
  }
};
const KeywordTables Tables;
constexpr std::uint32_t AllKeywords = (1u << KeywordCount) - 1;

constexpr int RuleNumber = 25;
constexpr int RuleWord = 26;
constexpr int RuleChar = 27;

bool IsWordChar(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}
bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }

// States of the number pattern; Dead means it can no longer match.
enum NumberState { Dead, Start, Sign, Whole, Point, Fraction, Exponent, ExponentSign, ExponentDigits };

NumberState NumberStep(NumberState s, unsigned char c) {
  switch (s) {
    case Start:
      return c == '-' ? Sign : IsDigit(c) ? Whole : Dead;
    case Sign:
      return IsDigit(c) ? Whole : Dead;
    case Whole:
      return IsDigit(c) ? Whole : c == '.' ? Point : (c == 'e' || c == 'E') ? Exponent : Dead;
    case Point:
      return IsDigit(c) ? Fraction : Dead;
    case Fraction:
      return IsDigit(c) ? Fraction : (c == 'e' || c == 'E') ? Exponent : Dead;
    case Exponent:
      return (c == '+' || c == '-') ? ExponentSign : IsDigit(c) ? ExponentDigits : Dead;
    case ExponentSign:
    case ExponentDigits:
      return IsDigit(c) ? ExponentDigits : Dead;
    case Dead:
      return Dead;
  }
  return Dead;
}

bool NumberAccepts(NumberState s) { return s == Whole || s == Fraction || s == ExponentDigits; }

// States of the comment pattern: Body has read "#" and characters of the
// line (the pattern before its newline is complete), Closed has read the newline.
enum CommentState { NoComment, CommentStart, Body, Closed };

// The combined automaton state after the text read so far.
struct ScanState {
  size_t length = 0;
  std::uint32_t keywords = AllKeywords;  // the keywords the text is a prefix of
  bool keywordExtendable = true;         // ... one of them longer than the text
  bool wordLive = true;
  NumberState number = Start;
  CommentState comment = CommentStart;

  bool HasTransitions() const {
    if (length == 0) return true;
    return keywordExtendable || wordLive || number != Dead || comment == Body;
  }
};

// The length of the longest NUMBER at the start of a text whose character
// i is at(i) (a NUL past its end).
template <typename At>
size_t NumberLength(const At& at) {
  const auto digit = [&](size_t i) { return IsDigit(at(i)); };
  size_t i = at(0) == '-' ? 1 : 0;
  if (!digit(i)) return 0;
  while (digit(i)) ++i;
  if (at(i) == '.' && digit(i + 1)) {
    i += 1;
    while (digit(i)) ++i;
  }
  if (at(i) == 'e' || at(i) == 'E') {
    size_t j = i + 1;
    if (at(j) == '+' || at(j) == '-') ++j;
    if (digit(j)) {
      while (digit(j)) ++j;
      i = j;
    }
  }
  return i;
}

// The n bytes at from written to to in the opposite order, eight at a time
// where there are eight: a byte-by-byte reversal costs a line a step per byte.
void CopyReversed(const char* from, size_t n, char* to) {
  char* end = to + n;
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    std::uint64_t word;
    std::memcpy(&word, from + i, sizeof word);
    // The bytes of the word in the opposite order, whichever end it is stored from.
    word = ((word & 0x00FF00FF00FF00FFull) << 8) | ((word >> 8) & 0x00FF00FF00FF00FFull);
    word = ((word & 0x0000FFFF0000FFFFull) << 16) | ((word >> 16) & 0x0000FFFF0000FFFFull);
    word = (word << 32) | (word >> 32);
    end -= sizeof word;
    std::memcpy(end, &word, sizeof word);
  }
  for (; i < n; ++i) *--end = from[i];
}

}  // namespace

int Scanner::GetByte() {
  if (!fromText) return file != nullptr ? file->Get() : -1;
  return textPos < text.size() ? static_cast<unsigned char>(text[textPos++]) : -1;
}

int Scanner::PeekByte() {
  if (!fromText) return file != nullptr ? file->Peek() : -1;
  return textPos < text.size() ? static_cast<unsigned char>(text[textPos]) : -1;
}

bool Scanner::AtEnd() {
  if (ended) return true;
  int c = PeekByte();
  if (c < 0 || c == CtrlZ) ended = true;
  return ended;
}

// One line: it ends at CR (with an LF after it), at a lone LF, at a Ctrl-Z,
// at a kept NUL or at the end of the file. Only its first MaxLine characters
// are kept.
void Scanner::ReadLine() {
  line.clear();
  for (;;) {
    TakeOrdinaryRun();
    int c = GetByte();
    if (c < 0 || c == CtrlZ) {
      ended = true;
      break;
    }
    if (c == '\r') {
      if (PeekByte() == '\n') GetByte();
      break;
    }
    if (c == '\n') break;
    if (line.size() < MaxLine) {
      line.push_back(static_cast<char>(c));
      // A kept NUL is where the scanner stops: nothing after it is read,
      // so an endless run of NULs (/dev/zero) ends at once.
      if (c == 0) {
        ended = true;
        break;
      }
    }
  }
  ++yylineno;
  lineLength = line.size();
  pushBack.push_back('\n');
  const size_t below = pushBack.size();
  pushBack.resize(below + line.size());
  CopyReversed(line.data(), line.size(), pushBack.data() + below);
}

// The bytes ahead up to the next one that can end a line (CR, LF, Ctrl-Z,
// NUL or the end of what is read ahead), taken at once: each would only be
// kept, up to MaxLine, one by one.
void Scanner::TakeOrdinaryRun() {
  const std::string_view ahead = fromText ? text.substr(textPos) : file != nullptr ? file->Ahead() : std::string_view();
  size_t n = 0;
  while (n < ahead.size() && !EndsOrStops(ahead[n])) ++n;
  line.append(ahead.data(), std::min(n, MaxLine - line.size()));
  if (fromText) textPos += n;
  else if (n > 0) file->Skip(n);
}

// The buffers take their whole size at once: reading a scene then takes
// memory only for what its statements make.
void Scanner::Reserve() {
  yytext.reserve(MaxText + 1);
  pushBack.reserve(PushBackSize);
  line.reserve(MaxLine);
}

// The stack holds what is left of the line after the token, above the
// line's newline, so the token began that much and its length before the end.
std::int64_t Scanner::TokenColumn() const {
  if (feed != nullptr) return 0;
  if (pushBack.empty()) return static_cast<std::int64_t>(lineLength) + 1;
  const size_t rest = pushBack.size() - 1;
  return static_cast<std::int64_t>(lineLength) - static_cast<std::int64_t>(rest + yytext.size()) + 1;
}

int Scanner::ReadChar() {
  if (pushBack.empty() && !AtEnd()) ReadLine();
  if (pushBack.empty()) return 0;
  char c = pushBack.back();
  pushBack.pop_back();
  return static_cast<unsigned char>(c);
}

void Scanner::PushBack(char c) {
  if (pushBack.size() >= PushBackSize) FailWithLine("LexLib: input buffer overflow");
  pushBack.push_back(c);
}

void Scanner::yyless(size_t n) {
  while (yytext.size() > n) {
    PushBack(yytext.back());
    yytext.pop_back();
  }
}

// The rule of the longest match at the top of the push-back stack, found by
// looking at the text rather than stepping the automaton, or -1 where the
// automaton must decide: a NUL or the end of the input, and the first token
// of a line so long that a match might reach yytext's limit (the stack holds
// the rest of the line up to its newline, and a match never reads past it,
// so with at most MaxText characters there no overflow can occur).
int Scanner::ScanFast() {
  if (pushBack.empty() && !AtEnd()) ReadLine();
  size_t available = pushBack.size();
  if (available == 0 || available > MaxText || pushBack.front() != '\n') return -1;
  // Blanks between tokens are skipped here, up to the line's newline, as
  // one match each would be: none of them touches yytext.
  while (available > 1 && (pushBack[available - 1] == ' ' || pushBack[available - 1] == '\t')) --available;
  pushBack.resize(available);
  // The stack's top is its back: character i of the text ahead is at(i).
  // Nothing below reads past the newline at the bottom of the stack: no
  // pattern goes on over a newline, and a look past a '-', a '.', an 'e' or
  // an exponent's sign is a look at one character more, the newline at the
  // furthest. So at(i) needs no check of i.
  const char* const top = pushBack.data() + available - 1;
  const auto at = [top](size_t i) { return static_cast<unsigned char>(*(top - i)); };
  // Copied reversed in place: assigning the reversed range would go
  // through a temporary string.
  const auto take = [&](size_t n) {
    yytext.resize(n);
    CopyReversed(top + 1 - n, n, yytext.data());
    pushBack.resize(available - n);
  };
  // A blank or a comment is never handed to the parser, and every match
  // that is sets yytext afresh: theirs is not copied.
  const unsigned char first = at(0);
  switch (first) {
    case 0:
      return -1;
    case '\n':
      pushBack.pop_back();
      return 1;  // the blanks before it are skipped above
    case '{':
      take(1);
      return 23;
    case '}':
      take(1);
      return 24;
    case '#': {
      // Up to the newline at the bottom of the stack, which is looked at
      // and left; a NUL on the way ends the comment pattern, and the
      // automaton sorts that out.
      if (std::memchr(pushBack.data() + 1, 0, available - 1) != nullptr) return -1;
      pushBack.resize(1);
      return 2;
    }
    default:
      break;
  }
  if (!IsWordChar(first) && first != '-') {
    take(1);
    return RuleChar;
  }
  size_t word = 0;
  while (IsWordChar(at(word))) ++word;  // the newline stops it
  const size_t number = NumberLength(at);
  if (number == 0 && word == 0) {  // a minus sign before no digit
    take(1);
    return RuleChar;
  }
  if (number >= word) {  // of equal length, NUMBER is the earlier rule
    take(number);
    return RuleNumber;
  }
  take(word);
  for (const Keyword& k : Keywords)  // a keyword is an earlier rule than a word
    if (k.text[0] == yytext[0] && k.text == yytext) return k.rule;
  return RuleWord;
}

// Scans one match and returns its rule (0 if nothing matched); yytext holds
// the matched text afterwards.
int Scanner::ScanOne() {
  if (!plainOnly)
    if (const int rule = ScanFast(); rule >= 0) return rule;
  yytext.clear();
  ScanState state;
  int bestRule = 0;
  size_t bestLength = 0;
  for (;;) {
    if (!state.HasTransitions()) break;
    if (yytext.size() >= MaxText) FailWithLine("LexLib: yytext overflow");
    const int c = ReadChar();
    yytext.push_back(static_cast<char>(c));
    const unsigned char u = static_cast<unsigned char>(c);
    ScanState next = state;
    next.length = yytext.size();
    const size_t length = yytext.size();
    next.keywords = length <= LongestKeyword ? state.keywords & Tables.withChar[length - 1][u] : 0;
    next.keywordExtendable = length <= LongestKeyword && (next.keywords & Tables.longerThan[length]) != 0;
    int keywordRule = 0;
    if (const std::uint32_t exact = length <= LongestKeyword ? next.keywords & Tables.ofLength[length] : 0)
      keywordRule = Keywords[std::countr_zero(exact)].rule;  // keywords are listed in rule order
    next.wordLive = state.wordLive && IsWordChar(u);
    next.number = NumberStep(state.number, u);
    switch (state.comment) {
      case CommentStart:
        next.comment = u == '#' ? Body : NoComment;
        break;
      case Body:
        next.comment = u == '\n' ? Closed : (u == 0 ? NoComment : Body);
        break;
      default:
        next.comment = NoComment;
        break;
    }
    const bool single = state.length == 0 && u != 0;
    const bool anyLive =
        next.keywords != 0 || next.wordLive || next.number != Dead || next.comment != NoComment || single;
    if (!anyLive) break;  // no transition on this character: it is given back below
    state = next;
    // The rules this state accepts; the lowest number wins at this length.
    int rule = 0;
    if (single && (u == ' ' || u == '\t' || u == '\n')) rule = 1;
    else if (state.comment == Closed) rule = 2;
    else if (keywordRule != 0) rule = keywordRule;
    else if (NumberAccepts(state.number)) rule = RuleNumber;
    else if (state.wordLive) rule = RuleWord;
    else if (single) rule = RuleChar;
    if (rule != 0) {
      bestRule = rule;
      bestLength = rule == 2 ? yytext.size() - 1 : yytext.size();
    }
  }
  yyless(bestRule != 0 ? bestLength : 0);
  return bestRule;
}

int Scanner::yylex() {
  if (feed != nullptr) return feed->Next(*this);
  for (;;) {
    const int rule = ScanOne();
    if (rule == 0) {
      // Only a NUL starts no match: it ends the input.
      ReadChar();
      if (yywrap()) {
        pushBack.clear();
        yytext.clear();
        return END_OF_INPUT;
      }
      continue;
    }
    if (rule == 1 || rule == 2) continue;
    return Finish(rule);
  }
}

double NumberValue(const std::string& text) {
  // from_chars and strtod both round the decimal text to the nearest double,
  // ties to even, over this language's number syntax; from_chars is some
  // four times faster. Whatever it does not take whole and in range (an
  // overflow, an underflow to zero) is left to strtod, whose infinity or
  // zero is the answer then.
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error == std::errc() && end == text.data() + text.size()) return value;
  return std::strtod(text.c_str(), nullptr);
}

int Scanner::Finish(int rule) {
  if (rule == RuleNumber) {
    const double value = NumberValue(yytext);
    outOfRange = std::isinf(value);
    if (outOfRange && !deferRangeErrors) yyerror(*this, "number out of range");
    yylval.x = value;
    return NUMBER;
  }
  if (rule == RuleWord) return IDENT;
  if (rule == RuleChar) return static_cast<unsigned char>(yytext[0]);
  if (rule >= FirstKeywordRule && rule < FirstKeywordRule + KeywordCount)
    return Keywords[rule - FirstKeywordRule].token;  // the table is in rule order
  return END_OF_INPUT;
}

void yyerror(const Scanner& scanner, std::string_view message) {
  FailWithLine(scanner.FileName + ": " + std::to_string(scanner.yylineno) + ": " + std::string(message) +
               " at or before '" + std::string(scanner.Text()) + "'.");
}

}  // namespace lumivex
